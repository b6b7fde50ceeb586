/*
 * Turns signals into bytes in a pipe that a poll can wait on. OnSignal writes a mark, TakeToggles
 * drains the marks and counts the toggles; a stop is also held in a flag that stays set, so
 * draining does not lose it. Install has to succeed before WakeFd gives a usable descriptor.
 */
#include "SimSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {
volatile std::sig_atomic_t StopFlag = 0;
int WakePipe[2] = {-1, -1};
constexpr char STOP_MARK = 's';
constexpr char TOGGLE_MARK = 'u';

void OnSignal(int Signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int SavedErrno = errno;
    char Mark = TOGGLE_MARK;
    if (Signal != SIGUSR1) {
        StopFlag = 1;
        Mark = STOP_MARK;
    }
    [[maybe_unused]] const ssize_t Written = write(WakePipe[1], &Mark, 1);
    errno = SavedErrno;
}
}  // namespace

namespace SimSignals {

bool Install(QString& Error) {
    if (pipe(WakePipe) != 0) {
        Error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    for (const int Fd : WakePipe) {
        // Non-blocking on both ends: a full pipe cannot hang the handler, and the drain in
        // TakeToggles ends when the pipe is empty.
        fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
        fcntl(Fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = 0;  // no SA_RESTART: a pacing sleep must see the signal
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaction(Signal, &Action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

int WakeFd() { return WakePipe[0]; }

int TakeToggles() {
    int Toggles = 0;
    char Marks[64];
    ssize_t Count;
    while ((Count = read(WakePipe[0], Marks, sizeof Marks)) > 0) {
        for (ssize_t i = 0; i < Count; ++i) Toggles += Marks[i] == TOGGLE_MARK;
    }
    return Toggles;
}

bool StopRequested() { return StopFlag != 0; }

}  // namespace SimSignals
