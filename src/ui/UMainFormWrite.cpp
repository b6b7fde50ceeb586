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

// Whether the module holds Written: it answers a read with that block. Asked when the "OK" to a
// write may be the late reply of an earlier request rather than the write's own.
bool HoldsBlock(TKVComm& Comm, const TModuleParams& Written) {
    if (!Comm.SendCommand(CMD_READ) || Comm.ReplyLength() < PARAMS_SIZE) return false;
    TModuleParams held{};
    Comm.GetReplyBlock(held);
    if (ParamsToBytes(held) != ParamsToBytes(Written)) return false;
    Comm.ForgetOwedReplies();
    return true;
}

// Whether the line is in step before a request whose reply is a bare "OK": a late "OK" still owed
// to an earlier request would be taken for that reply, so a read goes first, to take it. Only a
// whole block for the read shows that no late "OK" was on its way.
bool InStep(TKVComm& Comm) {
    if (!Comm.LateReplyPossible()) return true;
    return Comm.SendCommand(CMD_READ) && Comm.ReplyLength() >= PARAMS_SIZE;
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
        // After a request left unanswered, its late "OK" cannot be told from this write's own:
        // only a block that reads back as written shows that the write landed. One that reads
        // back otherwise, or not at all, is reported as a failure: SET may simply be pressed
        // again, and the node id has not been stepped on.
        if (FComm->ReplyMayBeLate() && !HoldsBlock(*FComm, params)) {
            ShowFailed();
            return;
        }
        QString told;
        if (ui->cbAutoAdd->isChecked()) {
            ui->edtNodeID->setText(NextNodeID(ui->edtNodeID->text()));
            // A sighted user sees the Node ID step on behind the message.
            told = QStringLiteral("Node ID now %1.").arg(ui->edtNodeID->text());
        }
        ShowMsg(QStringLiteral("Successfully set!"), told);
    });
}

void TfrmMain::btnDefaultClick() {
    if (FComm->Busy()) return;
    DisabledDuring busyButton(ui->btnDefault);

    // What a module holds after a restore is its own factory block, which a read back cannot be
    // held against; so it is the line that is brought in step first.
    if (!InStep(*FComm)) {
        ShowFailed();
        return;
    }
    if (!Acknowledged(*this, *FComm, FComm->SendCommand(CMD_DEFAULT))) return;
    ShowDefaultParams();
    ShowMsg(QStringLiteral("Default parameters successfully!"));
}
