#include "UMainForm.h"

void TfrmMain::ShowParams(const TModuleParams&) {}
void TfrmMain::CollectParams(TModuleParams&) {}
void TfrmMain::GetDefaultParams(TModuleParams&) {}
void TfrmMain::ShowDefaultParams() {}
void TfrmMain::UpdateFrequency() {}
void TfrmMain::edtNetIDKeyPress(QObject*, QChar&) {}
void TfrmMain::cbxBandChange() {}
