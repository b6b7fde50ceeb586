#include "UMainForm.h"

#include "UComm.h"
#include "ui_UMainForm.h"

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfrmMain>()) {
    ui->setupUi(this);
    FComm = std::make_unique<TKVComm>();
}
TfrmMain::~TfrmMain() = default;
void TfrmMain::SetControlEnabled(QWidget*, bool) {}
void TfrmMain::EnableParamControls(bool) {}
void TfrmMain::ShowMsg(const QString&) {}
void TfrmMain::ShowFailed() {}
bool TfrmMain::eventFilter(QObject* w, QEvent* e) { return QWidget::eventFilter(w, e); }
void TfrmMain::FormCreate() {}
void TfrmMain::FormDestroy() {}
