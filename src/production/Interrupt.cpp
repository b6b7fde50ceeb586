/*
 * Counts signals and console events in atomics and lets the event loop turn the counts into Qt
 * signals. A handler is a plain function with no object passed to it, so the counters, Instance
 * and the wake descriptors are file-level state, shared by whatever TInterrupt exists. The
 * constructor fills that state before it installs the handlers, and the destructor takes the
 * handlers away before it clears the state.
 */
#include "Interrupt.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <QMetaObject>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// What the handlers saw, taken in the object's thread.
std::atomic<int> Interrupts{0};
std::atomic<int> Terminations{0};
std::atomic<int> HangUps{0};
std::atomic<int> Closings{0};
TInterrupt* Instance = nullptr;

#ifdef Q_OS_WIN
HANDLE DoneEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD Event) {
    switch (Event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // A third one is left to the system, which ends the program.
            if (Interrupts.fetch_add(1) >= 2) return FALSE;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ++Closings;
            break;
        default:
            return FALSE;
    }
    // Runs in a thread of the system's: the object's thread takes it from its event queue.
    if (Instance) QMetaObject::invokeMethod(Instance, "Take", Qt::QueuedConnection);
    // Only the closing events wait here. Ctrl+C and Ctrl+Break return at once, as the program
    // lives on after them.
    if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && DoneEvent)
        WaitForSingleObject(DoneEvent, 4000);  // the system ends the program soon after
    return TRUE;
}
#else
int WakeRead = -1;
int WakeWrite = -1;

void Wake() {
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(WakeWrite, &Byte, 1);
}

void OnSignal(int Signal) {
    if (Signal == SIGINT) {
        // fetch_add gives the count before this signal: 0 for the first, which keeps the handler,
        // and 1 for the second, which restores the default action for a third.
        if (Interrupts.fetch_add(1) >= 1) ::signal(SIGINT, SIG_DFL);  // the next one ends it
    } else if (Signal == SIGTERM) {
        ++Terminations;
        ::signal(SIGTERM, SIG_DFL);
    } else if (Signal == SIGHUP) {
        ++HangUps;
        ::signal(SIGHUP, SIG_DFL);
    }
    Wake();
}
#endif

}  // namespace

TInterrupt::TInterrupt() {
    Instance = this;
    Interrupts = Terminations = HangUps = Closings = 0;
#ifdef Q_OS_WIN
    // Manual reset: once Done() has set it, it stays set, so a handler that starts its wait later
    // passes at once.
    DoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    int Fds[2];
    if (::pipe(Fds) == 0) {
        WakeRead = Fds[0];
        WakeWrite = Fds[1];
        // Non-blocking, because the loop below reads until the pipe is empty and would hang on its
        // last read, and a full pipe would hold up the handler in write().
        for (const int Fd : Fds) {
            ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
        }
        FNotifier = std::make_unique<QSocketNotifier>(WakeRead, QSocketNotifier::Read);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
            char Bytes[16];
            while (::read(WakeRead, Bytes, sizeof Bytes) > 0) {
            }
            Take();
        });
    }
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(Signal, &Action, nullptr);
#endif
}

TInterrupt::~TInterrupt() {
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    Done();
#else
    // Handlers go first, so that none writes to a closed descriptor, then the notifier before the
    // descriptor it watches.
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(Signal, SIG_DFL);
    FNotifier.reset();
    if (WakeRead >= 0) ::close(WakeRead);
    if (WakeWrite >= 0) ::close(WakeWrite);
    WakeRead = WakeWrite = -1;
#endif
    Instance = nullptr;
}

void TInterrupt::Done() {
#ifdef Q_OS_WIN
    if (DoneEvent) SetEvent(DoneEvent);
#endif
}

void TInterrupt::Take() {
    // Two quick Ctrl+C may arrive before the loop runs: Seen is then 2 and both events are
    // emitted, in order. FInterrupts remembers what was announced, so a later call does not repeat
    // it.
    const int Seen = Interrupts;
    for (; FInterrupts < Seen; ++FInterrupts) {
        if (FInterrupts == 0)
            emit StopRequested();
        else if (FInterrupts == 1)
            emit EndRequested(QStringLiteral("a second Ctrl+C"));
    }
    if (Terminations.exchange(0)) emit EndRequested(QStringLiteral("SIGTERM"));
    if (HangUps.exchange(0)) emit EndRequested(QStringLiteral("SIGHUP"));
    if (Closings.exchange(0)) emit EndRequested(QStringLiteral("the console's closing"));
}
