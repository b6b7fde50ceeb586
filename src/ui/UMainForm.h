// TfrmMain: the program's one window. Its methods live in files by job:
//   UMainForm.cpp            creation, the parameter control group, the message dialog
//   UMainFormPanel.cpp       the parameter panel: block <-> controls, frequency, identifier keys
//   UMainFormConnection.cpp  OPEN/CLOSE, identification, the presence check, READ
//   UMainFormWrite.cpp       SET and DEFAULT
//   UMainFormHelp.cpp        HELP and the two web links
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "protocol.h"

class QTimer;
class TKVComm;
namespace Ui {
class TfrmMain;
}

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The parameter control group and the message dialog.
    void SetControlEnabled(QWidget* Control, bool Enabled);
    void EnableParamControls(bool Enabled);
    void ShowMsg(const QString& Text);
    void ShowFailed();

    // The parameter panel.
    void ShowParams(const TModuleParams& Params);
    void CollectParams(TModuleParams& Params);
    void GetDefaultParams(TModuleParams& Params);
    void ShowDefaultParams();
    void UpdateFrequency();
    // The filter of characters typed into edtNetID and edtNodeID: sets Key to QChar() to discard
    // it.
    void edtNetIDKeyPress(QObject* Sender, QChar& Key);

    // Connection, identification and reading.
    void ClosePort();
    void CheckDevice();
    void DeviceNotFound();
    // The device went away under the open port (hung up, unplugged).
    void PortLost();

public slots:
    void btnOpenClick();
    void btnReadClick();
    void btnSetClick();
    void btnDefaultClick();
    void btnHelpClick();
    void Timer1Timer();
    void cbxBandChange();
    void Label14Click();
    void Label23Click();

public:
    void OpenWebPage(const QString& Address);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void SetUpControls();
    void ConnectEvents();
    void UpdatePortToolTip();

    std::unique_ptr<Ui::TfrmMain> ui;
    std::unique_ptr<TKVComm> FComm;
    bool FDeviceFound = false;
    bool FPortOpened = false;
    // The presence check: interval 2000 ms, stopped at start; its objectName is "Timer1".
    QTimer* Timer1 = nullptr;
};
