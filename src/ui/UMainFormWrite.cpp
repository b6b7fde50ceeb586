// SET and DEFAULT: write the panel's block to the module, or have the module return to its
// defaults.
#include <stdexcept>
#include <utility>

#include "DisabledDuring.h"
#include "ReportingErrors.h"
#include "UComm.h"
#include "UMainForm.h"
#include "ui_UMainForm.h"

namespace {

// The next node id after a successful write: one more, four upper-case digits, 0000 after FFFF.
QString NextNodeID(const QString& Text) {
    bool ok = false;
    const uint value = Text.toUInt(&ok, 16);
    if (!ok) {
        throw std::invalid_argument(
            QStringLiteral("'%1' is not a valid integer value").arg(Text).toStdString());
    }
    return QStringLiteral("%1").arg((value + 1) & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// Whether the module took a write or restore request: the exchange got a reply that reads "OK" in
// any letter case. Anything else has been reported as a failure.
bool Acknowledged(TfrmMain& Form, const TKVComm& Comm, bool Answered) {
    QString reply;
    if (Answered) Comm.GetReplyText(reply);
    if (IsOkReply(reply)) return true;
    Form.ShowFailed();
    return false;
}

}  // namespace

void TfrmMain::btnSetClick() {
    if (FComm->Busy()) return;
    DisabledDuring busyButton(ui->btnSet);

    // A list left without a selection by an out-of-range code would be written as a code the
    // module never reported.
    const QString unselected = UnselectedListName();
    if (!unselected.isEmpty()) {
        ShowMsg(QStringLiteral("Select a value for %1.").arg(unselected));
        return;
    }

    ReportingErrors([this] {
        TModuleParams params{};
        CollectParams(params);
        if (!Acknowledged(*this, *FComm, FComm->SendCommandWithParams(CMD_WRITE, params))) return;
        if (ui->cbAutoAdd->isChecked()) ui->edtNodeID->setText(NextNodeID(ui->edtNodeID->text()));
        ShowMsg(QStringLiteral("Successfully set!"));
    });
}

void TfrmMain::btnDefaultClick() {
    if (FComm->Busy()) return;
    DisabledDuring busyButton(ui->btnDefault);

    if (!Acknowledged(*this, *FComm, FComm->SendCommand(CMD_DEFAULT))) return;
    ShowDefaultParams();
    ShowMsg(QStringLiteral("Default parameters successfully!"));
}
