// Any 14 bytes shown in the panel and collected again: every field in range comes back as it
// went in; a field out of range leaves its list without a selection, and then SET refuses to
// write (it names the list instead of sending). The frequency follows band and channel.
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <cstdint>
#include <cstring>

#include "FuzzWindow.h"
#include "UMainForm.h"
#include "protocol.h"

namespace {

struct TListField {
    const char* List;
    int Offset;      // of the field in the block
    int CountsFrom;  // the code of the list's first item
};

const TListField LIST_FIELDS[] = {
    {"cbxChannel", 0, 1},  {"cbxBand", 1, 1},    {"cbxDataRate", 2, 0}, {"cbxPower", 3, 0},
    {"cbxBaudRate", 4, 0}, {"cbxDataBit", 5, 1}, {"cbxStop", 6, 1},     {"cbxParity", 7, 1},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size != PARAMS_SIZE) return 0;
    TfrmMain& Window = FuzzWindow();
    TModuleParams Shown;
    std::memcpy(&Shown, Data, PARAMS_SIZE);
    Window.ShowParams(Shown);
    TModuleParams Collected;
    std::memset(&Collected, 0xA5, sizeof Collected);
    Window.CollectParams(Collected);

    const QByteArray In = ParamsToBytes(Shown), Out = ParamsToBytes(Collected);
    FuzzCheck(In.mid(8) == Out.mid(8), "the identifiers come back as they went in");
    bool AllSelected = true;
    for (const TListField& Field : LIST_FIELDS) {
        const auto* List = Window.findChild<QComboBox*>(QLatin1String(Field.List));
        const int Code = std::uint8_t(In[Field.Offset]);
        const bool InRange = Code >= Field.CountsFrom && Code < Field.CountsFrom + List->count();
        if (InRange) {
            FuzzCheck(List->currentIndex() == Code - Field.CountsFrom, "a code in range is shown");
            FuzzCheck(Out[Field.Offset] == In[Field.Offset], "a code in range comes back");
        } else {
            FuzzCheck(List->currentIndex() == -1, "a code out of range leaves no selection");
            AllSelected = false;
        }
    }

    const QString Frequency = Window.findChild<QLineEdit*>(QStringLiteral("edtFrequency"))->text();
    if (Shown.Band >= 1 && Shown.Band <= 4) {
        const int b = Shown.Band, base = BAND_TABLE[b - 1];
        const int ch = Shown.Channel >= 1 && Shown.Channel <= CHANNEL_COUNT ? Shown.Channel : 0;
        const double f = b == 2   ? ch + base + 0.92 - 1
                         : b == 4 ? ch + (base - 20) + 0.92 - 1
                                  : ch + (base - 20) + 0.92;
        QString Expected = QString::number(f, 'f', 2);
        Expected.replace(QLatin1Char('.'), QLocale().decimalPoint());
        FuzzCheck(Frequency == Expected + QLatin1String(" MHz"), "a band shows its frequency");
    } else {
        FuzzCheck(Frequency.isEmpty(), "an unknown band shows no frequency");
    }

    if (!AllSelected) {
        // The port is closed: a SET that did not refuse would fail its exchange instead.
        const QString Said = DialogDuring([](TfrmMain& W) { W.btnSetClick(); });
        FuzzCheck(Said.startsWith(QLatin1String("Select a value for ")),
                  "SET refuses a panel with an empty list");
    }
    return 0;
}
