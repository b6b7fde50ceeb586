// Ctrl+C for a command that must not stop in the middle of a module: the first SIGINT is only
// noted (and wakes the event loop through a pipe the signal handler writes to), so the command can
// finish what it is doing and end cleanly; a second one ends the program at once, as usual.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class TInterrupt : public QObject {
    Q_OBJECT

public:
    TInterrupt();
    ~TInterrupt() override;

    bool Requested() const;

signals:
    void Interrupted();

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
};
