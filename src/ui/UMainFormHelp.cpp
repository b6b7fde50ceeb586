#include "UMainForm.h"

void TfrmMain::btnHelpClick() {}
void TfrmMain::OpenWebPage(const QString&) {}
void TfrmMain::Label14Click() {}
void TfrmMain::Label23Click() {}
