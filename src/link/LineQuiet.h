// Letting the line go quiet before a request: a reply is only what the module sends after its
// request went out. Whatever is still on its way from before (the late reply of a request whose
// wait has ended, the rest of a reply that paused) is let come and dropped first, so that it is
// never taken for the reply of the request that follows.
#pragma once

#include <QElapsedTimer>
#include <functional>

class TComm;

// How long the line must stay quiet after a request that got no reply, or no reply known to be
// whole, before the next request goes out: a late reply that was coming would have begun by then.
// Less than the 2 s between the window's presence checks, less what a reply a second late takes.
inline constexpr int LATE_REPLY_QUIET_MS = 800;
// The longest the wait for quiet lasts; a line that keeps talking longer is not taken as quiet.
inline constexpr int LATE_REPLY_LIMIT_MS = 2 * LATE_REPLY_QUIET_MS;

// Processes this thread's events (where Serial hands over its blocks, which the caller's receive
// handler drops or overwrites) until no byte has come for QuietMs, counted from Since at the
// earliest, and no block is waiting to be handed over. False when the line did not go quiet
// within LimitMs, or when Stop() became true first (checked after each round of events).
// Between two rounds the thread sleeps until a block or the device's loss arrives, at most
// RoundMs: a window's thread keeps its rounds short to stay responsive; a thread of its own
// may sleep longer and wake less often.
bool LetLineGoQuiet(TComm& Serial, const QElapsedTimer& Since, int QuietMs, int LimitMs,
                    const std::function<bool()>& Stop, int RoundMs = 10);
