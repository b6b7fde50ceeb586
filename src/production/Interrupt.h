// The signals that end a production run (pelliwend-cli batch, pelliwend-bench), turned into events
// of the thread that made this object. The first
// Ctrl+C asks for a stop after the modules in hand; a second Ctrl+C, SIGTERM, SIGHUP (the terminal
// closed) and on Windows the console's closing ask for an end at once, with the module in hand
// recorded. A third Ctrl+C ends the program as usual. The signal handlers only note the signal and
// wake the event loop (a pipe on POSIX systems, a queued call from the console's handler thread on
// Windows), so that a wait ends at once.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class TInterrupt : public QObject {
    Q_OBJECT

public:
    TInterrupt();
    ~TInterrupt() override;

    // Windows' console closing: the program is ended by the system a few seconds after its handler
    // returns, so the handler waits (at most that long) until Done() has been called.
    void Done();

signals:
    void StopRequested();
    // Reason: "a second Ctrl+C", "SIGTERM", "SIGHUP", "the console's closing".
    void EndRequested(const QString& Reason);

private:
    Q_INVOKABLE void Take();
    std::unique_ptr<QSocketNotifier> FNotifier;
    int FInterrupts = 0;
};
