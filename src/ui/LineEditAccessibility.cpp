/*
 * Answers a screen reader's questions about a QLineEdit and carries out its edits.
 * LineEditAccessible decides whether a field gets this interface; the object it makes keeps no
 * copy of the text, so a query reads the field as it is at that moment. Text is read through
 * Shown, which follows the echo mode, while edits change the stored text and put it back whole
 * with QLineEdit::setText. Ranges run from a start up to, but not including, an end.
 */
#include "LineEditAccessibility.h"

#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QVariant>
#include <algorithm>

namespace {

class TLineEditAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit TLineEditAccessible(QLineEdit* Edit)
        : QAccessibleWidget(Edit, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType Type) override {
        // The cast has to come before the conversion to void*: each base class has its own address
        // within the object, and the caller turns the pointer straight back into the interface it
        // asked for.
        if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (Type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }

    QString text(QAccessible::Text Type) const override {
        if (Type == QAccessible::Value) return Shown();
        if (Type == QAccessible::Name && Edit()->accessibleName().isEmpty()) {
            // The base class may find a name elsewhere, such as in a label whose buddy is this
            // field; the placeholder serves only when that gives nothing.
            const QString Name = QAccessibleWidget::text(Type);
            return Name.isEmpty() ? Edit()->placeholderText() : Name;
        }
        return QAccessibleWidget::text(Type);
    }
    void setText(QAccessible::Text Type, const QString& Text) override {
        if (Type != QAccessible::Value) {
            QAccessibleWidget::setText(Type, Text);
            return;
        }
        // QLineEdit::setText also changes a read-only field, since that flag holds back only the
        // user, so the check must be made here.
        if (!Edit()->isReadOnly()) Edit()->setText(Text);
    }

    QAccessible::State state() const override {
        QAccessible::State State = QAccessibleWidget::state();
        if (Edit()->isReadOnly())
            State.readOnly = true;
        else
            State.editable = true;
        State.selectableText = true;
        if (Edit()->echoMode() != QLineEdit::Normal) State.passwordEdit = true;
        if (Edit()->hasSelectedText()) State.selected = true;
        if (Edit()->contextMenuPolicy() != Qt::NoContextMenu &&
            Edit()->contextMenuPolicy() != Qt::PreventContextMenu)
            State.hasPopup = true;
        return State;
    }

    // Text.
    QString text(int Start, int End) const override { return Shown().mid(Start, End - Start); }
    int characterCount() const override { return int(Shown().size()); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int Position) override { Edit()->setCursorPosition(Position); }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void selection(int Index, int* Start, int* End) const override {
        *Start = *End = 0;
        if (Index != 0 || !Edit()->hasSelectedText()) return;
        *Start = Edit()->selectionStart();
        *End = *Start + Edit()->selectionLength();
    }
    void addSelection(int Start, int End) override { setSelection(0, Start, End); }
    void removeSelection(int Index) override {
        if (Index == 0) Edit()->deselect();
    }
    void setSelection(int Index, int Start, int End) override {
        if (Index != 0) return;
        // QLineEdit takes a length where the interface gives an end: 2 to 5 becomes start 2,
        // length 3.
        Edit()->setSelection(Start, End - Start);
    }
    // All of the text has the field's one look: one run, no attributes of its own.
    QString attributes(int Offset, int* Start, int* End) const override {
        // The offset just after the last character is valid too, as the cursor can stand there:
        // offset 4 in "COM1" still gives the run 0 to 4.
        if (Offset < 0 || Offset > characterCount()) {
            *Start = *End = -1;
            return {};
        }
        *Start = 0;
        *End = characterCount();
        return {};
    }
    QRect characterRect(int Offset) const override {
        const QString Text = Shown();
        if (Offset < 0 || Offset >= Text.size()) return {};
        // From where the cursor is drawn: that already takes the field's scrolling into account.
        const QRect Cursor = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics Metrics(Edit()->font());
        const int At = Edit()->cursorPosition();
        // Measures the text between the cursor and the character. With the cursor at 2, offset 4
        // lies to its right by the width of characters 2 and 3, and offset 0 to its left by the
        // width of characters 0 and 1.
        const int Left =
            Offset >= At ? Cursor.x() + Metrics.horizontalAdvance(Text.mid(At, Offset - At))
                         : Cursor.x() - Metrics.horizontalAdvance(Text.mid(Offset, At - Offset));
        const QRect Local(Left, Cursor.y(), Metrics.horizontalAdvance(Text.at(Offset)),
                          Cursor.height());
        return QRect(Edit()->mapToGlobal(Local.topLeft()), Local.size());
    }
    int offsetAtPoint(const QPoint& Point) const override {
        const QPoint Local = Edit()->mapFromGlobal(Point);
        // Within the field this is a cursor position, so a point beyond the text gives the offset
        // after the last character.
        return Edit()->rect().contains(Local) ? Edit()->cursorPositionAt(Local) : -1;
    }
    void scrollToSubstring(int Start, int End) override {
        // The order matters: the cursor ends at Start, and the field scrolls to keep its cursor in
        // view. Moving it also drops the selection.
        Edit()->setCursorPosition(End);
        Edit()->setCursorPosition(Start);
    }
    QString textBeforeOffset(int Offset, QAccessible::TextBoundaryType Type, int* Start,
                             int* End) const override {
        return QAccessibleTextInterface::textBeforeOffset(AtCursor(Offset), Type, Start, End);
    }
    QString textAfterOffset(int Offset, QAccessible::TextBoundaryType Type, int* Start,
                            int* End) const override {
        return QAccessibleTextInterface::textAfterOffset(AtCursor(Offset), Type, Start, End);
    }
    QString textAtOffset(int Offset, QAccessible::TextBoundaryType Type, int* Start,
                         int* End) const override {
        // Resolved first, so that the comparison with Count and the base class both see a real
        // position.
        Offset = AtCursor(Offset);
        const int Count = characterCount();
        // Lines and paragraphs go on to the base class, because the end of the text still belongs
        // to the field's one line. At offset 4 of "COM1" a word query gives the empty range 4 to
        // 4.
        if (Offset == Count && Type != QAccessible::LineBoundary &&
            Type != QAccessible::ParagraphBoundary && Type != QAccessible::NoBoundary) {
            // After the last character there is no character, word or sentence.
            *Start = *End = Offset;
            return {};
        }
        return QAccessibleTextInterface::textAtOffset(Offset, Type, Start, End);
    }

    // Editable text.
    void deleteText(int Start, int End) override {
        if (Edit()->isReadOnly()) return;
        // Works on text() rather than Shown(), or masking characters would be stored as the new
        // text. Deleting 1 to 3 from "COM1" leaves "C1". As with any setText, the cursor goes to
        // the end and the undo history is lost.
        Edit()->setText(Edit()->text().remove(Start, End - Start));
    }
    void insertText(int Offset, const QString& Text) override {
        if (Edit()->isReadOnly()) return;
        Edit()->setText(Edit()->text().insert(Offset, Text));
    }
    void replaceText(int Start, int End, const QString& Text) override {
        if (Edit()->isReadOnly()) return;
        Edit()->setText(Edit()->text().replace(Start, End - Start, Text));
    }

private:
    // The text as the field shows it: a hidden one (a password) only as its masking characters,
    // or not at all. A field made before its text was hidden keeps this interface.
    QString Shown() const {
        switch (Edit()->echoMode()) {
            case QLineEdit::Normal:
                return Edit()->text();
            // The character count becomes 0 as well, so the length of the hidden text is not told
            // either.
            case QLineEdit::NoEcho:
                return {};
            default:
                return Edit()->displayText();
        }
    }

    // -2 stands for the cursor's offset, -1 for the text's end.
    int AtCursor(int Offset) const {
        if (Offset == -2) return cursorPosition();
        if (Offset == -1) return characterCount();
        return Offset;
    }
};

}  // namespace

QAccessibleInterface* LineEditAccessible(QLineEdit* Edit) {
    if (Edit->echoMode() != QLineEdit::Normal) return nullptr;
    // Only the direct parent counts. A field without a parent passes, since qobject_cast of a null
    // pointer gives null.
    if (qobject_cast<QComboBox*>(Edit->parentWidget()) ||
        qobject_cast<QAbstractSpinBox*>(Edit->parentWidget()))
        return nullptr;
    return new TLineEditAccessible(Edit);
}
