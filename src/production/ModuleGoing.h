// Waiting for a finished module to go before the station looks for the next. The module has gone
// when the port goes, or when it leaves GONE_SILENT_LOOKS looks in a row without an answer: one
// look that goes unanswered (a driver's hiccup, a module busy storing) is not taken for its going.
// A reply that is not a block is an answer: the module is still there. A block the module has not
// shown before is another module (swapped behind a fixed adapter), kept for its turn; but a module
// whose block could not be read at all stays the same module until it goes, whatever a later read
// shows.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "StationPause.h"
#include "StationPort.h"

inline constexpr int GONE_LOOK_MS = 50;  // between two looks
inline constexpr int GONE_SILENT_LOOKS = 2;

// Known: the blocks the module has shown; empty when none could be read. Gives the block of the
// module that took its place, when one did.
std::optional<TModuleParams> WaitUntilGone(TStationPort& Port, TStationPause& Pause,
                                           const std::function<bool()>& Stopping,
                                           const std::vector<TModuleParams>& Known);
