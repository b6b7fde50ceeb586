/*
 * Records SIGINT in a flag and, on Unix, carries it into the event loop: the handler writes a byte
 * to a pipe, whose notifier drains it and emits Interrupted. Elsewhere nothing is emitted, so a
 * command has to poll Requested(). The flag and the pipe ends are shared by the whole process, so
 * only one TInterrupt may exist at a time.
 */
#include "Interrupt.h"

#include <QSocketNotifier>
#include <csignal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t Flag = 0;

#ifdef Q_OS_UNIX
int WakeRead = -1;
int WakeWrite = -1;

void OnSigint(int) {
    Flag = 1;
    const char Byte = 1;
    // A signal handler may call only async-signal-safe functions; write is one, emitting a Qt
    // signal is not.
    [[maybe_unused]] const ssize_t Written = ::write(WakeWrite, &Byte, 1);
}
#else
void OnSigint(int) { Flag = 1; }
#endif

}  // namespace

TInterrupt::TInterrupt() {
#ifdef Q_OS_UNIX
    int Fds[2];
    if (::pipe(Fds) == 0) {
        WakeRead = Fds[0];
        WakeWrite = Fds[1];
        // Non-blocking ends let the drain loop stop at an empty pipe and keep the handler from
        // hanging on a full one.
        for (const int Fd : Fds) {
            ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
        }
        FNotifier = std::make_unique<QSocketNotifier>(WakeRead, QSocketNotifier::Read);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
            char Bytes[16];
            while (::read(WakeRead, Bytes, sizeof Bytes) > 0) {
            }
            emit Interrupted();
        });
    }
    struct sigaction Action {};
    Action.sa_handler = OnSigint;
    sigemptyset(&Action.sa_mask);
    // The handler stays for one Ctrl+C only: the next one ends the program.
    Action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(SIGINT, &Action, nullptr);
#else
    std::signal(SIGINT, OnSigint);
#endif
}

TInterrupt::~TInterrupt() {
#ifdef Q_OS_UNIX
    ::signal(SIGINT, SIG_DFL);
    // The notifier goes before the descriptor it watches is closed.
    FNotifier.reset();
    if (WakeRead >= 0) ::close(WakeRead);
    if (WakeWrite >= 0) ::close(WakeWrite);
    WakeRead = WakeWrite = -1;
#else
    std::signal(SIGINT, SIG_DFL);
#endif
}

bool TInterrupt::Requested() const { return Flag != 0; }
