// OPEN/CLOSE, identification of the module, the presence check and READ. Every exchange waits with
// the event loop running, so a tick or a click can arrive in the middle of one; the link's busy
// flag is what keeps a second exchange from starting then.
#include <QTimer>

#include "DisabledDuring.h"
#include "UComm.h"
#include "UMainForm.h"
#include "WindowAccessibility.h"
#include "ui_UMainForm.h"

namespace {

const QColor LAMP_CLOSED{0x80, 0x80, 0x80};
const QColor LAMP_OPEN{0x00, 0x80, 0x00};

// The longest pause between opening the port and the first request; it ends as soon as the port
// takes requests.
constexpr int OPEN_SETTLE_MS = 10;

}  // namespace

void TfrmMain::ClosePort() {
    if (FComm->Busy()) return;
    FComm->Close();
    FPortOpened = false;
    ui->cbxComm->setEnabled(true);
    ui->shpLight->SetBrushColor(LAMP_CLOSED);
    ui->btnOpen->setText(QStringLiteral("OPEN"));
    UpdateLampName();
}

void TfrmMain::CheckDevice() {
    if (!FComm->SendCommand(CMD_IDENTIFY)) {
        DeviceNotFound();
        return;
    }
    QString reply;
    FComm->GetReplyText(reply);
    // Any reply shows the module is there. But one that may be an earlier request's late reply
    // ("OK", a parameter block) and does not read as an identification says nothing of the
    // module's model and version, so they keep what they showed.
    const bool lateOther = FComm->ReplyMayBeLate() && !reply.contains(QLatin1Char('_'));
    const TIdentification id = lateOther ? TIdentification{ui->edtModel->text(), ui->edtVer->text()}
                                         : SplitIdentification(reply);
    // The same text set again would be read out again by a screen reader at every check.
    if (ui->edtModel->text() != id.Model) ui->edtModel->setText(id.Model);
    if (ui->edtVer->text() != id.Version) ui->edtVer->setText(id.Version);
    EnableParamControls(true);
    ui->lblStatus->setText(QStringLiteral("Device Found!"));
    FDeviceFound = true;
    UpdateLampName();
}

void TfrmMain::DeviceNotFound() {
    EnableParamControls(false);
    ui->lblStatus->setText(QStringLiteral("Device Not Found!"));
    FDeviceFound = false;
    UpdateLampName();
}

// Shown at once rather than at the next presence check, as a check that lost the module shows it;
// the port is closed too, since it can no longer serve, whether or not the module was identified.
// The link never calls this while an exchange waits, so ClosePort goes through.
void TfrmMain::PortLost() {
    DeviceNotFound();
    ClosePort();
}

void TfrmMain::btnOpenClick() {
    DisabledDuring busyButton(ui->btnOpen);

    if (FPortOpened) {
        ClosePort();
        if (FDeviceFound) {
            Timer1->stop();
            // On the closed port this fails after the link's full wait and so leaves the window
            // in the not-found state.
            CheckDevice();
            ShowDefaultParams();
        }
        return;
    }

    if (FComm->IsOpen()) ClosePort();
    const bool opened = FComm->Open(quint8(ui->cbxComm->currentIndex() + 1));
    // Empty after a real open; a device that opened but is no serial port is named there too.
    ui->lblStatus->setToolTip(FComm->OpenFailure());
    if (!opened) {
        DeviceNotFound();
        return;
    }
    FPortOpened = true;
    ui->cbxComm->setEnabled(false);
    ui->shpLight->SetBrushColor(LAMP_OPEN);
    ui->btnOpen->setText(QStringLiteral("CLOSE"));
    UpdateLampName();
    FComm->WaitUntilReady(OPEN_SETTLE_MS);

    CheckDevice();
    if (!FDeviceFound) return;
    btnReadClick();
    // start() would restart a check that still runs from an earlier OPEN; it keeps its rhythm.
    if (!Timer1->isActive()) Timer1->start();
}

void TfrmMain::Timer1Timer() {
    if (!FComm->IsOpen() || FComm->Busy()) return;
    const bool wasFound = FDeviceFound;
    CheckDevice();
    if (wasFound && !FDeviceFound) ClosePort();
}

void TfrmMain::btnReadClick() {
    if (FComm->Busy()) return;
    DisabledDuring busyButton(ui->btnRead);

    // Only a whole block may reach the panel: a shorter one would be completed from whatever the
    // local block held, and a later SET would write that to the module.
    if (!FComm->SendCommand(CMD_READ) || FComm->ReplyLength() < PARAMS_SIZE) {
        ShowFailed();
        return;
    }
    TModuleParams params{};
    FComm->GetReplyBlock(params);
    ShowParams(params);
    // READ pressed by the user (not OPEN's own read, whose outcome OPEN tells): a sighted user sees
    // the panel take the module's values, which may be the ones it showed; a screen reader's user
    // is told that they came.
    if (sender() == ui->btnRead) AnnounceToScreenReaders(this, QStringLiteral("Parameters read."));
}
