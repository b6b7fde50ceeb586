/*
 * Runs the simulator as a child process and turns its output into data a test can check. The first
 * line on stdout is taken as the device path; later lines collect in FLog, from which the frame
 * lists are built anew on each request. Stderr is kept apart, passed on to the test's own stderr
 * and searched for switch reports. Commands go in through stdin, with the answer awaited in the
 * log. TempPorts is independent of the process: it redirects the configuration directory and
 * places port links there.
 */
#include "SimProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iostream>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {
// Applied separately to the launch, the device line, a command's answer and an answering switch,
// so construction alone can take twice this.
constexpr int START_MS = 5000;
constexpr int STOP_MS = 5000;
// How long LogLines waits for more output once the pipe has gone quiet.
constexpr int QUIET_MS = 50;
// Bounds LogLines when the simulator keeps printing and the pipe never goes quiet.
constexpr int COLLECT_LIMIT_MS = 1000;

// With the prefix "<- ", the line "<- AAFA01" gives the three bytes AA FA 01. TakeLines trims its
// lines, so a frame without bytes arrives as "<-"; comparing with the trimmed prefix keeps it as
// an empty entry.
QList<QByteArray> FramesAfter(const QStringList& Lines, const QString& Prefix) {
    QList<QByteArray> Frames;
    for (const QString& Line : Lines) {
        if (Line == Prefix.trimmed() || Line.startsWith(Prefix))
            Frames.append(QByteArray::fromHex(Line.mid(Prefix.size()).toLatin1()));
    }
    return Frames;
}
}  // namespace

// The environment variable wins and is returned unchecked; an empty result means no simulator was
// found.
QString SimProgram() {
    const QString Program = qEnvironmentVariable("PELLIWEND_SIM");
    if (!Program.isEmpty()) return Program;
    // A test run by hand rather than by CTest finds the simulator in the build tree.
    const QString BesideTests =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/pelliwend-sim");
    return QFileInfo(BesideTests).isExecutable() ? BesideTests : QString();
}

// Each failure here leaves FDevice empty, so Started() returns false and the test can bail out.
SimProcess::SimProcess(const QStringList& Options) : FProcess(std::make_unique<QProcess>()) {
    const QString Program = SimProgram();
    if (Program.isEmpty()) {
        ADD_FAILURE() << "PELLIWEND_SIM does not name the simulator";
        return;
    }
    FProcess->setProgram(Program);
    FProcess->setArguments(Options);
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef __linux__
    // A test process that dies must not leave simulators behind.
    FProcess->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Written to only by Control(); a simulator without --control never reads it.
    FProcess->start(QIODevice::ReadWrite);
    if (!FProcess->waitForStarted(START_MS)) {
        ADD_FAILURE() << "the simulator did not start: " << FProcess->errorString().toStdString();
        return;
    }
    // A read may deliver only part of a line, hence the loop. The wait is at least 1 ms.
    const QDeadlineTimer Deadline(START_MS);
    while (!FProcess->canReadLine() && !Deadline.hasExpired() &&
           FProcess->state() == QProcess::Running)
        FProcess->waitForReadyRead(static_cast<int>(std::max<qint64>(1, Deadline.remainingTime())));
    if (!FProcess->canReadLine()) {
        ADD_FAILURE() << "the simulator printed no device within " << START_MS << " ms";
        Stop();
        return;
    }
    // This line is consumed here and never enters FLog.
    FDevice = QString::fromLocal8Bit(FProcess->readLine()).trimmed();
}

SimProcess::~SimProcess() { Stop(); }

bool SimProcess::Started() const {
    return !FDevice.isEmpty() && FProcess->state() == QProcess::Running;
}

QString SimProcess::Device() const { return FDevice; }

// While the simulator runs, this blocks for at least one quiet period; after it has ended, only
// the buffered output is taken.
QStringList SimProcess::LogLines() {
    if (FProcess->state() == QProcess::Running) {
        const QDeadlineTimer Limit(COLLECT_LIMIT_MS);
        while (FProcess->waitForReadyRead(QUIET_MS) && !Limit.hasExpired()) {
        }
    }
    TakeLines();
    return FLog;
}

// Does not wait, so it returns only what QProcess has already buffered.
QStringList SimProcess::LinesSoFar() {
    TakeLines();
    return FLog;
}

void SimProcess::TakeLines() {
    TakeErrors();
    // An unfinished line stays in the buffer until its newline arrives.
    while (FProcess->canReadLine())
        FLog.append(QString::fromLatin1(FProcess->readLine()).trimmed());
}

// For the command "x", "## x" returns true and "## ? x" returns false. An ended process or an
// expired deadline also gives false.
bool SimProcess::Control(const QString& Command) {
    if (FProcess->state() != QProcess::Running) return false;
    // The simulator names the command back without the blanks around it.
    const QString Confirmation = QStringLiteral("## ") + Command.trimmed();
    const QString Refusal = QStringLiteral("## ? ") + Command.trimmed();
    // Earlier log entries are skipped, so the logged answer to a previous identical command does
    // not count.
    const qsizetype From = FLog.size();
    FProcess->write(Command.toLatin1() + '\n');
    const QDeadlineTimer Deadline(START_MS);
    while (!Deadline.hasExpired() && FProcess->state() == QProcess::Running) {
        FProcess->waitForBytesWritten(0);
        TakeLines();
        for (qsizetype i = From; i < FLog.size(); ++i) {
            if (FLog[i] == Confirmation) return true;
            if (FLog[i] == Refusal) return false;
        }
        // Lets objects of this thread handle their events during the wait; the short wait below
        // keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        FProcess->waitForReadyRead(5);
    }
    return false;
}

QList<QByteArray> SimProcess::Received() { return FramesAfter(LogLines(), QStringLiteral("<- ")); }

// An announcement, two frames and another announcement give two lists, the first with two frames
// and the second empty.
QList<QList<QByteArray>> SimProcess::ReceivedByModule() {
    // Each module of a series is announced, the first one too; without a series there is one.
    QList<QList<QByteArray>> Modules;
    for (const QString& Line : LogLines()) {
        if (Line.startsWith(QLatin1String("## module "))) {
            Modules.append(QList<QByteArray>());
        } else if (Line.startsWith(QLatin1String("<- "))) {
            if (Modules.isEmpty()) Modules.append(QList<QByteArray>());
            Modules.last().append(QByteArray::fromHex(Line.mid(3).toLatin1()));
        }
    }
    // The result always holds at least one list, so taking the first is valid even with an empty
    // log.
    if (Modules.isEmpty()) Modules.append(QList<QByteArray>());
    return Modules;
}

QList<QByteArray> SimProcess::Sent() { return FramesAfter(LogLines(), QStringLiteral("-> ")); }

// Can be called repeatedly: once the process has ended it returns at once.
void SimProcess::Stop() {
    if (!FProcess || FProcess->state() == QProcess::NotRunning) return;
    FProcess->terminate();
    if (!FProcess->waitForFinished(STOP_MS)) {
        ADD_FAILURE() << "the simulator did not end on SIGTERM within " << STOP_MS << " ms";
        FProcess->kill();
        FProcess->waitForFinished(STOP_MS);
    }
    // Keeps the last output for checks made after the stop.
    LogLines();
}

void SimProcess::ToggleAnswering() {
    if (FProcess->state() != QProcess::Running) return;
    const int Before = FAnsweringSwitches;
    ::kill(static_cast<pid_t>(FProcess->processId()), SIGUSR1);
    // The simulator tells each switch on stderr: wait for it, so the next request meets the new
    // state. Waiting on that channel wakes as soon as it has something to say.
    const QDeadlineTimer Deadline(START_MS);
    FProcess->setReadChannel(QProcess::StandardError);
    // The comma operator runs TakeErrors before each test of the condition, so the count is
    // current when the loop ends.
    while (TakeErrors(), FAnsweringSwitches == Before && !Deadline.hasExpired() &&
                             FProcess->state() == QProcess::Running)
        FProcess->waitForReadyRead(static_cast<int>(std::max<qint64>(1, Deadline.remainingTime())));
    // canReadLine and readLine work on the current channel, so the other methods need stdout
    // selected again.
    FProcess->setReadChannel(QProcess::StandardOutput);
    if (FAnsweringSwitches == Before) ADD_FAILURE() << "the simulator did not take SIGUSR1";
}

void SimProcess::TakeErrors() {
    const QByteArray Errors = FProcess->readAllStandardError();
    if (Errors.isEmpty()) return;
    // One read can hold several reports, so occurrences are added up.
    FAnsweringSwitches += int(Errors.count("answering "));
    std::cerr << Errors.constData() << std::flush;
}

// Returns true at once for a process that has already ended, apart from collecting its remaining
// output.
bool SimProcess::WaitForExit(int Milliseconds) {
    if (FProcess->state() != QProcess::NotRunning) FProcess->waitForFinished(Milliseconds);
    LogLines();
    return FProcess->state() == QProcess::NotRunning;
}

qint64 SimProcess::ProcessId() const { return FProcess->processId(); }

// qgetenv gives an empty value for an unset variable too, so FHadPrevious records the difference
// for the destructor. The variable is process-wide: overlapping instances must be destroyed in
// reverse order.
TempPorts::TempPorts()
    : FPrevious(qgetenv("XDG_CONFIG_HOME")),
      FHadPrevious(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    if (!FHome.isValid()) ADD_FAILURE() << "no temporary directory for the port links";
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FHome.path()));
}

TempPorts::~TempPorts() {
    if (FHadPrevious)
        qputenv("XDG_CONFIG_HOME", FPrevious);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// Port 3 becomes the link "COM3" in PortsDir(). QFile::link does not overwrite, so linking a port
// again needs the old link removed first.
void TempPorts::Link(int Port, const QString& Device) {
    if (!QDir().mkpath(PortsDir())) {
        ADD_FAILURE() << "cannot make " << PortsDir().toStdString();
        return;
    }
    const QString Path = PortsDir() + QStringLiteral("/COM%1").arg(Port);
    QFile::remove(Path);  // an earlier link of the same test
    if (!QFile::link(Device, Path))
        ADD_FAILURE() << "cannot link " << Path.toStdString() << " -> " << Device.toStdString();
}

QString TempPorts::PortsDir() const { return FHome.path() + QStringLiteral("/pelliwend/ports"); }
