/*
 * Moves a parameter block between TModuleParams and the panel's fields and lists, and derives the
 * displayed frequency from the selected band and channel. ShowParams fills the panel and
 * CollectParams reads it back, so both must use the same code offset for each list. SET and saving
 * a profile ask UnselectedListName before they collect; loading a profile collects first, applies
 * its edits and shows the result.
 */
#include <QLocale>
#include <utility>

#include "HexText.h"
#include "UMainForm.h"
#include "ui_UMainForm.h"

namespace {

// A list position outside the list leaves the list without selection.
void SelectPosition(QComboBox* List, int Position) {
    List->setCurrentIndex(Position >= 0 && Position < List->count() ? Position : -1);
}

// Codes are stored as the low 8 bits, so "no selection" (-1) gives 0 for codes counted from 1 and
// 255 for codes counted from 0.
std::uint8_t CodeFrom(const QComboBox* List, int Offset) {
    return static_cast<std::uint8_t>(List->currentIndex() + Offset);
}

}  // namespace

// The frequency comes last because it is computed from the band and channel selected just before.
void TfrmMain::ShowParams(const TModuleParams& Params) {
    QString text;
    BlockToHex(Params.NetID, sizeof Params.NetID, text);
    ui->edtNetID->setText(text);
    BlockToHex(Params.NodeID, sizeof Params.NodeID, text);
    ui->edtNodeID->setText(text);
    SelectPosition(ui->cbxBaudRate, Params.BaudRate);
    SelectPosition(ui->cbxParity, Params.Parity - 1);
    SelectPosition(ui->cbxDataBit, Params.DataBits - 1);
    SelectPosition(ui->cbxStop, Params.StopBits - 1);
    SelectPosition(ui->cbxBand, Params.Band - 1);
    SelectPosition(ui->cbxChannel, Params.Channel - 1);
    SelectPosition(ui->cbxDataRate, Params.RFDataRate);
    SelectPosition(ui->cbxPower, Params.RFPower);
    UpdateFrequency();
}

// Does not check for missing selections: a list without one yields 0 or 255, which ShowParams
// turns back into no selection.
void TfrmMain::CollectParams(TModuleParams& Params) {
    Params.Channel = CodeFrom(ui->cbxChannel, 1);
    Params.Band = CodeFrom(ui->cbxBand, 1);
    Params.RFDataRate = CodeFrom(ui->cbxDataRate, 0);
    Params.RFPower = CodeFrom(ui->cbxPower, 0);
    Params.BaudRate = CodeFrom(ui->cbxBaudRate, 0);
    Params.DataBits = CodeFrom(ui->cbxDataBit, 1);
    Params.StopBits = CodeFrom(ui->cbxStop, 1);
    Params.Parity = CodeFrom(ui->cbxParity, 1);
    HexToBlock(ui->edtNetID->text(), Params.NetID, sizeof Params.NetID);
    HexToBlock(ui->edtNodeID->text(), Params.NodeID, sizeof Params.NodeID);
}

// Gives the label of the first list without a selection, in the order below, or an empty string
// when all have one.
QString TfrmMain::UnselectedListName() const {
    const std::pair<const QComboBox*, const QLabel*> lists[] = {
        {ui->cbxBaudRate, ui->Label5},  {ui->cbxParity, ui->Label6}, {ui->cbxDataBit, ui->Label7},
        {ui->cbxStop, ui->Label8},      {ui->cbxBand, ui->Label9},   {ui->cbxChannel, ui->Label10},
        {ui->cbxDataRate, ui->Label11}, {ui->cbxPower, ui->Label12},
    };
    for (const auto& [list, label] : lists) {
        if (list->currentIndex() < 0) return label->text().trimmed();
    }
    return QString();
}

// The leading :: reaches the free function; without it this method would call itself.
void TfrmMain::GetDefaultParams(TModuleParams& Params) { ::GetDefaultParams(Params); }

void TfrmMain::ShowDefaultParams() {
    TModuleParams params;
    GetDefaultParams(params);
    ShowParams(params);
}

void TfrmMain::UpdateFrequency() {
    // No selection is index -1, so b becomes 0 and BAND_TABLE is never read at -1.
    const int b = ui->cbxBand->currentIndex() + 1;
    if (b == 0) {
        // An unknown band code: no frequency to show, and nothing to report.
        ui->edtFrequency->clear();
        return;
    }
    const int base = BAND_TABLE[b - 1];
    const int ch = ui->cbxChannel->currentIndex() + 1;
    double f;
    // Channels lie 1 MHz apart. Channel 1 gives base + 0.92 in band 2, base - 19.08 in band 4 and
    // base - 18.08 in the others.
    if (b == 2)
        f = ch + base + 0.92 - 1;
    else if (b == 4)
        f = ch + (base - 20) + 0.92 - 1;
    else
        f = ch + (base - 20) + 0.92;
    // The locale gives the decimal separator only: the digits stay 0-9 also where it has digits
    // of its own.
    QString text = QString::number(f, 'f', 2);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    ui->edtFrequency->setText(text + QStringLiteral(" MHz"));
}

void TfrmMain::cbxBandChange() { UpdateFrequency(); }

// A key that is no hex digit is replaced by a null character through the reference.
void TfrmMain::edtNetIDKeyPress(QObject*, QChar& Key) {
    if (HexDigitValue(Key) < 0) Key = QChar();
}
