// Test fixtures around the simulated module.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// $PELLIWEND_SIM, or else the simulator of the build tree the test runs from.
QString SimProgram();

// Runs pelliwend-sim (the path comes from SimProgram()) on a fresh pseudo-terminal; the
// constructor returns once the simulator has printed its device. Ends the simulator when destroyed.
class SimProcess {
public:
    explicit SimProcess(const QStringList& Options = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Started() const;
    QString Device() const;        // the pseudo-terminal the tool opens
    QStringList LogLines();        // what the simulator printed after the device line, so far
    QStringList LinesSoFar();      // the same without waiting for more
    QList<QByteArray> Received();  // the frames it received, in order
    QList<QByteArray> Sent();      // the replies it sent, in order
    // With --leave-after: the frames each module of the series received, module by module.
    QList<QList<QByteArray>> ReceivedByModule();
    void Stop();             // ends it now (the pseudo-terminal hangs up)
    void ToggleAnswering();  // SIGUSR1: a silent module comes back, an answering one goes quiet
    bool WaitForExit(int Milliseconds);  // true once it has ended by itself (--hangup-after)
    // Sends a command to a simulator started with --control and waits, processing events, until
    // it has confirmed it; false when it refused the command or did not answer within seconds.
    bool Control(const QString& Command);
    qint64 ProcessId() const;

private:
    std::unique_ptr<QProcess> FProcess;
    QString FDevice;
    QStringList FLog;
    int FAnsweringSwitches = 0;

    void TakeErrors();  // passes the simulator's diagnostics on, counting its answering switches
    void TakeLines();   // moves the whole lines printed so far into FLog
};

// A temporary XDG_CONFIG_HOME whose pelliwend/ports directory the test fills with COMn links.
// Sets the variable while it lives and restores the previous value afterwards. Make it before a
// SimProcess with --link: the simulator takes the variable when it starts.
class TempPorts {
public:
    TempPorts();
    ~TempPorts();
    TempPorts(const TempPorts&) = delete;
    TempPorts& operator=(const TempPorts&) = delete;

    void Link(int Port, const QString& Device);  // COM<Port> -> Device
    QString PortsDir() const;

private:
    QTemporaryDir FHome;
    QByteArray FPrevious;
    bool FHadPrevious;
};
