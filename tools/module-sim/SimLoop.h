// The simulator's main loop: waits in poll() for requests or signals, answers each whole frame and
// returns when asked to stop, when the module hangs up, or when the line fails.
#pragma once

#include "OpenWatch.h"
#include "Pty.h"
#include "SimControl.h"
#include "SimModule.h"
#include "SimOptions.h"
#include "SimSeries.h"

// The exit status of the program. Users watches Pty's device from before anyone could open it.
// Control, when given, switches faults and may take the line down and bring a new one up.
int RunModule(TPty& Pty, TOpenWatch& Users, TSimModule& Module, const TSimOptions& Options,
              TSimControl* Control = nullptr, TSimSeries* Series = nullptr);
