// An identifier field of a fixed number of hexadecimal digit positions. It edits by position: a
// typed character replaces the one at the cursor and the cursor moves on; Backspace and Delete (and
// cutting) turn positions into "0"; the text always keeps its length. Whatever way text enters -
// typed, pasted, dropped or set by the program - letters become upper case and every character that
// is not a hexadecimal digit becomes "0"; text beyond the last position is cut off.
//
// Entered other than by a left click (Tab, or the right click that opens the context menu) the
// field selects all of its text, so that a paste replaces it; a paste with nothing selected and the
// cursor after the last position fills the field from its first position. A disabled field takes
// no paste, cut or delete, also from a context menu that was opened before it was disabled.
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
    // Pastes the clipboard's text; from the first position when the cursor stands after the last.
    void PasteFromClipboard();
    void CutToClipboard();
    // Turns the selected positions into "0".
    void ClearSelection();

    // Text made valid for a field of Count positions.
    static QString Normalized(const QString& Text, int Count);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void Overwrite(int Position, const QString& Text);
    void ClearRange(int Start, int Length);
    void ApplyText(const QString& Text, int Cursor);
    void NormalizeCurrentText();
    bool Editable() const { return isEnabled() && !isReadOnly(); }

    int FDigits = 8;
    bool FNormalizing = false;
    // Focus came with a mouse press that has not reached mousePressEvent yet.
    bool FEnteringByMouse = false;
};
