#include "UMainForm.h"

void TfrmMain::ClosePort() {}
void TfrmMain::CheckDevice() {}
void TfrmMain::DeviceNotFound() {}
void TfrmMain::btnOpenClick() {}
void TfrmMain::Timer1Timer() {}
void TfrmMain::btnReadClick() {}
