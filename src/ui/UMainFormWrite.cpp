#include "UMainForm.h"

void TfrmMain::btnSetClick() {}
void TfrmMain::btnDefaultClick() {}
