// Sends the module's replies on the master side, paced like a 9600 baud line (10 bit times a
// byte) unless pacing is off. Sleeps use absolute deadlines, so a reply's length in time is exact
// however late each wake-up comes. Every wait ends early when the simulator is asked to stop.
#pragma once

#include <QByteArray>
#include <ctime>
#include <functional>

class TLineWriter {
public:
    // Bytes due while Listening() is false are dropped, as on a port that nobody has open.
    TLineWriter(int Fd, bool Pace, std::function<bool()> Listening);

    // False when a stop was requested meanwhile or the line failed.
    bool Send(const QByteArray& Bytes);
    bool Wait(int Milliseconds);
    bool WaitUntil(const timespec& Deadline);  // CLOCK_MONOTONIC

private:
    bool SleepUntil(const timespec& Deadline);
    bool WriteAll(const char* Data, qsizetype Size);

    int FFd;
    bool FPace;
    std::function<bool()> FListening;
    bool FDropReported = false;
};
