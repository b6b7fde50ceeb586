// The window for the fuzz targets that drive it: one TfrmMain, offscreen, made on first use
// inside the program's own application object, and a helper that answers its message dialogs.
#pragma once

#include <QString>

class QWidget;
class TfrmMain;

TfrmMain& FuzzWindow();

// Runs Action; a message dialog that comes up meanwhile is closed at once and its text returned
// (empty when none came up).
QString DialogDuring(void (*Action)(TfrmMain&));

// Aborts the fuzz run with a message on stderr when a property does not hold.
void FuzzCheck(bool Holds, const char* What);
