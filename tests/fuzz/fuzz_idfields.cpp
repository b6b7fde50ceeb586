// Any sequence of key presses, pastes, clicks, selections and texts set by the program in the two
// identifier fields: each field keeps its number of positions, all of them upper-case hexadecimal
// digits.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <cstdint>

#include "FuzzWindow.h"
#include "UMainForm.h"

namespace {

// Hands out the fuzz data from front to back as the operands of the steps. It keeps only a
// pointer, so the data must outlive it. Byte gives 0 once the data is used up, so a step cut short
// still has operands.
class TInput {
public:
    TInput(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
    bool Empty() const { return FAt >= FSize; }
    std::uint8_t Byte() { return Empty() ? 0 : FData[FAt++]; }
    QString Text() {
        const std::size_t Length = std::min<std::size_t>(Byte() % 24, FSize - FAt);
        // Invalid UTF-8 becomes replacement characters, so arbitrary bytes still give a text.
        const QString Result =
            QString::fromUtf8(reinterpret_cast<const char*>(FData + FAt), qsizetype(Length));
        FAt += Length;
        return Result;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

// The steps pick an entry with % 16 here and % 4 from MODIFIERS; a change in either table's size
// must be matched there.
const Qt::Key KEYS[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,   Qt::Key_Right,
                        Qt::Key_Home,      Qt::Key_End,    Qt::Key_Insert, Qt::Key_V,
                        Qt::Key_X,         Qt::Key_C,      Qt::Key_A,      Qt::Key_Z,
                        Qt::Key_Y,         Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space};
const Qt::KeyboardModifiers MODIFIERS[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                           Qt::ControlModifier | Qt::ShiftModifier};

void CheckField(const QLineEdit* Field, int Positions) {
    const QString Text = Field->text();
    FuzzCheck(Text.size() == Positions, "the field keeps its number of positions");
    for (const QChar c : Text)
        FuzzCheck((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'),
                  "the field holds upper-case hexadecimal digits only");
}

}  // namespace

// Starting the application here keeps its cost out of the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TfrmMain& Window = FuzzWindow();
    QLineEdit* Fields[] = {Window.findChild<QLineEdit*>(QStringLiteral("edtNetID")),
                           Window.findChild<QLineEdit*>(QStringLiteral("edtNodeID"))};
    // Each entry belongs to the field at the same index in Fields.
    const int Positions[] = {8, 4};
    // The group is enabled as for an identified module, so the fields take input.
    Window.EnableParamControls(true);
    // The window outlives each input, so both fields restart from zeros: "00000000" and "0000".
    for (int i = 0; i < 2; ++i) Fields[i]->setText(QString(Positions[i], QLatin1Char('0')));

    TInput In(Data, Size);
    int Current = 0;
    // At most 64 steps run, which bounds the time of a long input; bytes left over are ignored.
    for (int Steps = 0; !In.Empty() && Steps < 64; ++Steps) {
        QLineEdit* Field = Fields[Current];
        const std::uint8_t Op = In.Byte();
        switch (Op % 8) {
            case 0:
                Current = 1 - Current;
                break;
            case 1: {  // a character typed: any that a keyboard can produce
                // With the top bit of Op set, a second byte widens the code to 16 bits. Op 0x81
                // still lands in this case, since 129 % 8 is 1.
                const char16_t Code = char16_t(In.Byte() | (Op & 0x80 ? In.Byte() << 8 : 0));
                if (Code >= 0x20 && Code < 0x7F) {
                    QTest::keyClick(Field, char(Code));
                } else {
                    // Control codes and characters beyond ASCII go in as a hand-made event,
                    // because the char passed to keyClick cannot carry them all.
                    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                                    QString(QChar(Code)));
                    QApplication::sendEvent(Field, &Press);
                }
                break;
            }
            case 2:
            case 3:
                QTest::keyClick(Field, KEYS[In.Byte() % 16], MODIFIERS[In.Byte() % 4]);
                break;
            case 4:  // a paste of any text
                QApplication::clipboard()->setText(In.Text());
                QTest::keyClick(Field, Qt::Key_Insert, Qt::ShiftModifier);
                break;
            case 5:
                // The start is 0 to 11 and the length -2 to 9, so selections also run backwards,
                // cover nothing or begin past the end of the text.
                Field->setSelection(In.Byte() % 12, int(In.Byte() % 12) - 2);
                break;
            case 6:
                Field->setCursorPosition(In.Byte() % 12);
                break;
            case 7:  // text set by the program
                // Unlike typing, setText does not emit textEdited, so this reaches the field by
                // another path.
                Field->setText(In.Text());
                break;
        }
        // Both fields are checked after every step, so a step that disturbs the other field is
        // caught at once.
        for (int i = 0; i < 2; ++i) CheckField(Fields[i], Positions[i]);
    }
    return 0;
}
