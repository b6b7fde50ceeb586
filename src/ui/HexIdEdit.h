// An identifier field of a fixed number of hexadecimal digit positions. It edits by position: a
// typed character replaces the one at the cursor and the cursor moves on; Backspace and Delete (and
// cutting) turn positions into "0"; the text always keeps its length. Whatever way text enters -
// typed, pasted, dropped or set by the program - letters become upper case and every character that
// is not a hexadecimal digit becomes "0"; text beyond the last position is cut off.
#pragma once

#include <QLineEdit>

class HexIdEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int digits READ Digits WRITE SetDigits)

public:
    explicit HexIdEdit(QWidget* parent = nullptr);

    int Digits() const { return FDigits; }
    void SetDigits(int Count);

    // Overwrites positions from the cursor (or the selection's start) with Text, as typing would.
    void PasteText(const QString& Text);
    void PasteFromClipboard();
    void CutToClipboard();
    // Turns the selected positions into "0".
    void ClearSelection();

    // Text made valid for a field of Count positions.
    static QString Normalized(const QString& Text, int Count);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void Overwrite(int Position, const QString& Text);
    void ClearRange(int Start, int Length);
    void ApplyText(const QString& Text, int Cursor);
    void NormalizeCurrentText();

    int FDigits = 8;
    bool FNormalizing = false;
};
