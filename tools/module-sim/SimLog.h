// The simulator's stdout: the device line first, then one line per frame, each flushed at once
// so that a reading test sees it without delay.
#pragma once

#include <QByteArray>

namespace SimLog {
void Line(const QByteArray& Text);
void Received(const QByteArray& Frame);  // "<- AA FA 01"
void Sent(const QByteArray& Reply);      // "-> 14 01 ... 0D 0A"
void Skipped(const QByteArray& Bytes);   // "?? 55"
}  // namespace SimLog
