/*
 * Writes bytes to the descriptor, one per byte time when paced and all at once otherwise. The
 * waits all end in SleepUntil, which checks for a stop before and after sleeping; its false passes
 * up through Wait and Send, so a caller should give up on false. On a paced line, bytes that are
 * dropped because nobody listens still take their time.
 */
#include "LineWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "LineTiming.h"
#include "SimSignals.h"

namespace {
timespec Now() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return T;
}

// Carries whole seconds over: 0.9 s plus 200 ms makes a Total of 1,100,000,000, so one second is
// added and 100,000,000 ns remain. Nanoseconds must not be negative.
timespec After(const timespec& Start, long long Nanoseconds) {
    const long long Total = static_cast<long long>(Start.tv_nsec) + Nanoseconds;
    timespec T{};
    T.tv_sec = Start.tv_sec + static_cast<time_t>(Total / NS_PER_S);
    T.tv_nsec = static_cast<long>(Total % NS_PER_S);
    return T;
}
}  // namespace

TLineWriter::TLineWriter(int Fd, bool Pace, std::function<bool()> Listening)
    : FFd(Fd), FPace(Pace), FListening(std::move(Listening)) {}

bool TLineWriter::SleepUntil(const timespec& Deadline) {
    for (;;) {
        if (SimSignals::StopRequested()) return false;
        // The error is the return value, not errno. After a signal the same absolute deadline is
        // used again, so interruptions do not lengthen the wait.
        const int Result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Deadline, nullptr);
        if (Result == 0) return !SimSignals::StopRequested();
        if (Result != EINTR) return false;
    }
}

bool TLineWriter::WaitUntil(const timespec& Deadline) { return SleepUntil(Deadline); }

bool TLineWriter::Wait(int Milliseconds) {
    // Widened before multiplying, because 3000 ms in nanoseconds already overflow a 32-bit int.
    return SleepUntil(After(Now(), static_cast<long long>(Milliseconds) * 1000000));
}

bool TLineWriter::WriteAll(const char* Data, qsizetype Size) {
    while (Size > 0) {
        const ssize_t Written = write(FFd, Data, static_cast<size_t>(Size));
        if (Written > 0) {
            Data += Written;
            Size -= Written;
            continue;
        }
        if (errno == EINTR) {
            if (SimSignals::StopRequested()) return false;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Nobody has read the line for a long while: like a real line, the byte is lost.
            if (!FDropReported) std::fputs("pelliwend-sim: line full, bytes lost\n", stderr);
            FDropReported = true;
            // True, since a full line is no failure; whatever is left of Data is dropped.
            return true;
        }
        std::fprintf(stderr, "pelliwend-sim: write: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

bool TLineWriter::Send(const QByteArray& Bytes) {
    if (!FPace) {
        if (FListening() && !WriteAll(Bytes.constData(), Bytes.size())) return false;
        return !SimSignals::StopRequested();
    }
    const timespec Start = Now();
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        // A byte is on the far side once its last bit has gone out.
        if (!SleepUntil(After(Start, (i + 1) * BITS_PER_BYTE * NS_PER_S / BAUD))) return false;
        if (FListening() && !WriteAll(Bytes.constData() + i, 1)) return false;
    }
    return true;
}
