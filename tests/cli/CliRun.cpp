/*
 * Starts pelliwend-cli as a child process, gathers what it prints and turns its end into a
 * CliResult. RunCli does so in one blocking call; CliProcess holds the child in FProcess, so a
 * test can wait for text, send a signal and then call Finish. Both set the child up through
 * Prepare before starting it. Collect empties the pipes into FOut and FErr, which keep the text
 * for later calls. The remaining functions serve the files and simulator frames that the tests
 * compare.
 */
#include "CliRun.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>

#include "SimProcess.h"
#include "protocol.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

QProcessEnvironment Environment(const QString& PortVariable) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Removed even when no replacement follows, so a port set in the tester's own shell does not
    // reach the child.
    Env.remove(QStringLiteral("PELLIWEND_PORT"));
    if (!PortVariable.isEmpty()) Env.insert(QStringLiteral("PELLIWEND_PORT"), PortVariable);
    return Env;
}

void Prepare(QProcess& Process, const QStringList& Arguments, const QString& PortVariable) {
    Process.setProgram(QStringLiteral(PELLIWEND_CLI));
    Process.setArguments(Arguments);
    Process.setProcessEnvironment(Environment(PortVariable));
#ifdef __linux__
    // Runs in the child before it becomes pelliwend-cli; the setting survives that step, so the
    // program is sent SIGTERM if the test dies first.
    Process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

}  // namespace

CliResult RunCli(const QStringList& Arguments, const QString& PortVariable, int TimeoutMs) {
    QProcess Process;
    Prepare(Process, Arguments, PortVariable);
    Process.start();
    CliResult Result;
    if (!Process.waitForStarted(5000)) {
        ADD_FAILURE() << "pelliwend-cli did not start: " << Process.errorString().toStdString();
        return Result;
    }
    Result.Finished = Process.waitForFinished(TimeoutMs);
    if (!Result.Finished) {
        Process.kill();
        Process.waitForFinished(5000);
    }
    // A crash or the kill above gives -1, which no normal exit on Linux can: those codes run from
    // 0 to 255.
    Result.Status = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    Result.Out = QString::fromLocal8Bit(Process.readAllStandardOutput());
    Result.Err = QString::fromLocal8Bit(Process.readAllStandardError());
    return Result;
}

CliProcess::CliProcess(const QStringList& Arguments) : FProcess(std::make_unique<QProcess>()) {
    Prepare(*FProcess, Arguments, {});
    FProcess->start();
    if (!FProcess->waitForStarted(5000))
        ADD_FAILURE() << "pelliwend-cli did not start: " << FProcess->errorString().toStdString();
}

CliProcess::~CliProcess() {
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
    }
}

void CliProcess::Collect() {
    FOut += QString::fromLocal8Bit(FProcess->readAllStandardOutput());
    FErr += QString::fromLocal8Bit(FProcess->readAllStandardError());
}

// Searches everything printed since the start, so text that came before the call counts. Collect
// precedes the exit checks, which lets the last words of a program that has just ended be found.
bool CliProcess::WaitForOutput(const QString& Text, int Milliseconds) {
    const QDeadlineTimer Deadline(Milliseconds);
    for (;;) {
        Collect();
        if (FOut.contains(Text) || FErr.contains(Text)) return true;
        if (Deadline.hasExpired() || FProcess->state() == QProcess::NotRunning) return false;
        FProcess->waitForReadyRead(20);
    }
}

void CliProcess::Interrupt() { Signal(SIGINT); }

void CliProcess::Signal(int Number) {
    // A process that has ended has no id: kill(0) would signal the test's own process group.
    const pid_t Pid = pid_t(FProcess->processId());
    if (Pid > 0) ::kill(Pid, Number);
}

CliResult CliProcess::Finish(int Milliseconds) {
    CliResult Result;
    // The state is asked first because waitForFinished returns false for a process that has
    // already ended.
    Result.Finished =
        FProcess->state() == QProcess::NotRunning || FProcess->waitForFinished(Milliseconds);
    if (!Result.Finished) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
    }
    Collect();
    Result.Status = FProcess->exitStatus() == QProcess::NormalExit ? FProcess->exitCode() : -1;
    Result.Out = FOut;
    Result.Err = FErr;
    return Result;
}

QString CliProcess::Out() {
    Collect();
    return FOut;
}

QString CliProcess::Err() {
    Collect();
    return FErr;
}

QString WriteFile(const QString& Dir, const QString& Name, const QByteArray& Text) {
    const QString Path = Dir + QLatin1Char('/') + Name;
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size())
        ADD_FAILURE() << "cannot write " << Path.toStdString();
    return Path;
}

QStringList Lines(const QString& Text) { return Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// A missing file reads as empty, so a test can poll a log before the batch has created it.
QByteArray ReadFile(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

bool WriteReceived(SimProcess& Sim) {
    for (const QByteArray& Frame : Sim.Received())
        if (Frame.startsWith(CMD_WRITE)) return true;
    return false;
}
