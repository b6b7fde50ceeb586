// The simulator's main loop: waits in poll() for requests or signals, answers each whole frame and
// returns when asked to stop, when the module hangs up, or when the line fails.
#pragma once

#include "Pty.h"
#include "SimModule.h"
#include "SimOptions.h"

// The exit status of the program.
int RunModule(TPty& Pty, TSimModule& Module, const TSimOptions& Options);
