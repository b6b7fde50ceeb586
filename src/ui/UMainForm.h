// TfrmMain: the program's one window. Its methods live in files by job:
//   UMainForm.cpp            creation, the parameter control group, the message dialog
//   UMainFormPanel.cpp       the parameter panel: block <-> controls, frequency, identifier keys
//   UMainFormConnection.cpp  OPEN/CLOSE, identification, the presence check, READ
//   UMainFormWrite.cpp       SET and DEFAULT
//   UMainFormHelp.cpp        HELP and the two web links
//   UMainFormProfiles.cpp    profiles: the panel saved to a file, a file loaded into the panel
//   UMainFormAccessibility.cpp  what a screen reader reads of the window
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "protocol.h"

class QAction;
class QScrollArea;
class QTimer;
class QUrl;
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
    // Told is what a screen reader hears besides Text (the dialog shows Text alone).
    void ShowMsg(const QString& Text, const QString& Told = QString());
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

    // The label of the first list of the panel without a selection, or empty when all have one.
    QString UnselectedListName() const;

    // Profiles. Both show a message dialog and return false when they fail; loading then leaves
    // the panel as it was. Nothing is sent to the module.
    bool SaveProfileTo(const QString& Path);
    bool LoadProfileFrom(const QString& Path);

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
    // Ask for the file, then save or load.
    void SaveProfileClick();
    void LoadProfileClick();

public:
    // Where the window at its fixed size does not fit WorkArea (a screen's work area), its layout
    // goes into a scrolling area of the work area's size; where it fits, nothing changes.
    void FitInto(const QRect& WorkArea);

    void OpenWebPage(const QString& Address);
    // The address OpenWebPage hands to the browser for Address.
    static QUrl WebPageUrl(const QString& Address);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void SetUpControls();
    void ConnectEvents();
    void UpdatePortToolTip();
    void NameControlsForScreenReaders();
    void SetUpProfileActions();
    // Runs Action now when the window is free, otherwise once it is: no exchange waits and no
    // dialog or menu is open. Actions asked for meanwhile run in the order they came.
    void WhenIdle(std::function<void()> Action);
    void RunWhenIdle();
    // The lamp's accessible name follows FPortOpened and FDeviceFound; a change of the status or
    // the lamp is announced to screen readers.
    void UpdateLampName();
    void AnnounceState(bool Always);
    QString StateToTell() const;
    void TellState();
    // Return on the buttons and the commands' shortcuts.
    void SetUpKeyboard();

    std::unique_ptr<Ui::TfrmMain> ui;
    std::unique_ptr<TKVComm> FComm;
    bool FDeviceFound = false;
    bool FPortOpened = false;
    // The presence check: interval 2000 ms, stopped at start; its objectName is "Timer1".
    QTimer* Timer1 = nullptr;
    QAction* FSaveProfile = nullptr;
    QAction* FLoadProfile = nullptr;
    QString FProfileFolder;  // where the last profile was saved or loaded, for this run only
    std::vector<std::function<void()>> FWhenIdle;  // waiting for the window to be free
    bool FIdleCheckDue = false;                    // a look at whether it is free is scheduled
    QString FAnnouncedState;         // the status and lamp last told to screen readers
    bool FAnnounceDue = false;       // a look at what to tell is scheduled
    bool FAnnounceAlways = false;    // and it tells the state even when unchanged
    QWidget* FContent = nullptr;     // the controls' page, when the window scrolls
    QScrollArea* FScroll = nullptr;  // around it
};
