// Signals reach the simulator's poll loop through a pipe: SIGTERM, SIGINT and SIGHUP ask it to
// end, SIGUSR1 switches answering off or on. SIGPIPE is ignored (a closed log reader must not
// kill the module).
#pragma once

#include <QString>

namespace SimSignals {
bool Install(QString& Error);
// Readable after any of the signals above.
int WakeFd();
// Empties the pipe; returns how many SIGUSR1 arrived since the last call.
int TakeToggles();
bool StopRequested();
}  // namespace SimSignals
