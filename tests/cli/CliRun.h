// Runs the real pelliwend-cli as a separate process, as a script would.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "SimProcess.h"

struct CliResult {
    bool Finished = false;
    int Status = -1;
    QString Out;
    QString Err;
};

// Waits up to TimeoutMs for the program to end. PELLIWEND_PORT is removed from its environment
// unless PortVariable is given.
CliResult RunCli(const QStringList& Arguments, const QString& PortVariable = {},
                 int TimeoutMs = 20000);

// A pelliwend-cli that keeps running while the test goes on (batch).
class CliProcess {
public:
    explicit CliProcess(const QStringList& Arguments);
    ~CliProcess();
    // Waits until standard error or output holds Text; false after Milliseconds.
    bool WaitForOutput(const QString& Text, int Milliseconds);
    void Interrupt();  // SIGINT, as Ctrl+C gives it
    void Signal(int Number);
    CliResult Finish(int Milliseconds);
    QString Out();
    QString Err();

private:
    void Collect();
    std::unique_ptr<QProcess> FProcess;
    QString FOut, FErr;
};

class SimProcess;
// Whether the simulated module has received a write request.
bool WriteReceived(SimProcess& Sim);

// Writes Text into a file in Dir and gives its path.
QString WriteFile(const QString& Dir, const QString& Name, const QByteArray& Text);
QByteArray ReadFile(const QString& Path);

// A batch's own folder: private port links, a profile of the given text and where its log goes.
struct BatchFolder {
    explicit BatchFolder(const QByteArray& ProfileText)
        : Profile(WriteFile(Dir.path(), "profile.json", ProfileText)),
          Log(Dir.filePath("modules.csv")) {}
    TempPorts Ports;
    QTemporaryDir Dir;
    QString Profile;
    QString Log;
};
// The lines of a program's output, without empty ones.
QStringList Lines(const QString& Text);
