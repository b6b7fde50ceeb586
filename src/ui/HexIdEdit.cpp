/*
 * Edits text of fixed length by replacing positions instead of inserting and removing characters.
 * Keys, clipboard and menu commands end in Overwrite or ClearRange, which build the changed text
 * and hand it to ApplyText to be made valid and shown with its new cursor. Text that arrives by
 * another way is caught through textChanged and sent through ApplyText as well.
 */
#include "HexIdEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

#include "HexText.h"

HexIdEdit::HexIdEdit(QWidget* parent) : QLineEdit(parent) {
    // The line edit's own drag and drop would move or insert characters and so shift the digits.
    setDragEnabled(false);
    setAcceptDrops(false);
    setMaxLength(FDigits);
    setText(QString(FDigits, QLatin1Char('0')));
    connect(this, &QLineEdit::textChanged, this, &HexIdEdit::NormalizeCurrentText);
}

void HexIdEdit::SetDigits(int Count) {
    // FDigits is set first, because setMaxLength may cut the text and so call
    // NormalizeCurrentText, which reads it. Going from 8 to 4 turns "12AB34CD" into "12AB", and
    // going back gives "12AB0000".
    FDigits = std::max(1, Count);
    setMaxLength(FDigits);
    ApplyText(text(), 0);
}

QString HexIdEdit::Normalized(const QString& Text, int Count) {
    // Starting from all zeros covers both short text and bad characters: "1xf" for 4 positions
    // gives "10F0".
    QString result(Count, QLatin1Char('0'));
    const int n = std::min<int>(Count, Text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (HexDigitValue(c) >= 0) result[i] = c.toUpper();
    }
    return result;
}

void HexIdEdit::ApplyText(const QString& Text, int Cursor) {
    // setText emits textChanged, and the flag keeps NormalizeCurrentText from starting a second
    // round inside this one. The cursor is placed afterwards because setText moves it to the end.
    FNormalizing = true;
    setText(Normalized(Text, FDigits));
    setCursorPosition(std::clamp(Cursor, 0, FDigits));
    FNormalizing = false;
}

// Text set by the program (or anything else that bypasses the editing below) is made valid here.
void HexIdEdit::NormalizeCurrentText() {
    if (FNormalizing) return;
    const QString current = text();
    if (current == Normalized(current, FDigits)) return;
    ApplyText(current, cursorPosition());
}

void HexIdEdit::Overwrite(int Position, const QString& Text) {
    QString current = text();
    // Only what fits is taken: with 8 digits and Position 6, "ABCD" writes just "AB". After the
    // last position nothing fits and the text stays as it is.
    const int n = std::min<int>(Text.size(), FDigits - Position);
    if (n <= 0) return;
    current.replace(Position, n, Text.left(n));
    ApplyText(current, Position + n);
}

void HexIdEdit::ClearRange(int Start, int Length) {
    QString current = text();
    // As many zeros go in as characters come out, so the digits behind the range keep their
    // positions.
    current.replace(Start, Length, QString(Length, QLatin1Char('0')));
    ApplyText(current, Start);
}

void HexIdEdit::ClearSelection() {
    if (Editable() && hasSelectedText()) ClearRange(selectionStart(), selectionLength());
}

void HexIdEdit::PasteText(const QString& Text) {
    // The start is read first, since clearing also ends the selection. With "3456" selected in
    // "12345678", typing "A" clears to "12000078" and then gives "12A00078".
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    ClearSelection();
    Overwrite(start, Text);
}

void HexIdEdit::PasteFromClipboard() {
    if (!Editable()) return;
    // Without this step Overwrite would find no room and the paste would do nothing.
    if (!hasSelectedText() && cursorPosition() >= FDigits) setCursorPosition(0);
    PasteText(QApplication::clipboard()->text());
}

void HexIdEdit::CutToClipboard() {
    if (!Editable() || !hasSelectedText()) return;
    // Copying comes first because clearing removes the selection that copy reads.
    copy();
    ClearSelection();
}

void HexIdEdit::keyPressEvent(QKeyEvent* Event) {
    // The line edit's own handling still serves copying and moving the cursor in a read-only
    // field.
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    if (Event == QKeySequence::Paste) {
        PasteFromClipboard();
        return;
    }
    if (Event == QKeySequence::Cut) {
        CutToClipboard();
        return;
    }
    // setText empties the line edit's undo history at each edit, so these keys end here without
    // effect.
    if (Event == QKeySequence::Undo || Event == QKeySequence::Redo) return;
    switch (Event->key()) {
        // Backspace with the cursor at 3 clears position 2 and leaves the cursor at 2. Delete
        // clears the position at the cursor and does not move it, so pressing it again changes
        // nothing more.
        case Qt::Key_Backspace:
            if (hasSelectedText())
                ClearSelection();
            else if (cursorPosition() > 0)
                ClearRange(cursorPosition() - 1, 1);
            return;
        case Qt::Key_Delete:
            if (hasSelectedText())
                ClearSelection();
            else if (cursorPosition() < FDigits)
                ClearRange(cursorPosition(), 1);
            return;
        default:
            break;
    }
    // Every key that types something is handled here, by position: the line edit's own handling
    // would insert and shift the digits behind the cursor.
    const QString typed = Event->text();
    // Typing at the end does not wrap to the first position as a clipboard paste does. Keys
    // without printable text, such as the arrows, go on to the line edit.
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
        if (Event->modifiers() & Qt::ControlModifier)
            Event->ignore();
        else
            PasteText(typed);
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void HexIdEdit::focusInEvent(QFocusEvent* Event) {
    // The line edit itself selects all when entered by Tab; entered by the mouse, the button
    // decides once the press arrives.
    FEnteringByMouse = Event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(Event);
}

void HexIdEdit::mousePressEvent(QMouseEvent* Event) {
    // The flag is used up by the first press, so later clicks in the focused field keep their
    // usual effect.
    const bool entering = std::exchange(FEnteringByMouse, false);
    QLineEdit::mousePressEvent(Event);
    // Selecting comes after the line edit's handling, which could otherwise change the selection
    // again.
    if (entering && Event->button() != Qt::LeftButton) selectAll();
}

void HexIdEdit::contextMenuEvent(QContextMenuEvent* Event) {
    QMenu menu(this);
    // The states are read once, before the menu opens. The field may change while exec waits, so
    // the editing commands test Editable again when they run.
    const bool editable = Editable();
    QAction* cut = menu.addAction(tr("Cu&t"), this, &HexIdEdit::CutToClipboard);
    cut->setObjectName(QStringLiteral("edit-cut"));
    cut->setEnabled(editable && hasSelectedText());
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &QLineEdit::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setEnabled(hasSelectedText());
    QAction* paste = menu.addAction(tr("&Paste"), this, &HexIdEdit::PasteFromClipboard);
    paste->setObjectName(QStringLiteral("edit-paste"));
    paste->setEnabled(editable && !QApplication::clipboard()->text().isEmpty());
    QAction* clear = menu.addAction(tr("Delete"), this, &HexIdEdit::ClearSelection);
    clear->setObjectName(QStringLiteral("edit-delete"));
    clear->setEnabled(editable && hasSelectedText());
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All"), this, &QLineEdit::selectAll);
    all->setObjectName(QStringLiteral("select-all"));
    menu.exec(Event->globalPos());
}
