// One command of pelliwend-cli: its name and help, the options it adds to its own parser, and what
// it does once its command line has been read.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <functional>
#include <optional>

#include "PortChoice.h"

struct TCommandContext {
    QCommandLineParser& Parser;
    // The port from --port or PELLIWEND_PORT; Port() reports when there is none.
    std::optional<TPortChoice> Choice;
    QString PortProblem;
    // Every port given, for a command that takes several: the global --port and the command's, or
    // else the environment's.
    QStringList GlobalPorts;

    // The port, or nothing after saying what is wrong (exit status 2).
    std::optional<TPortChoice> Port() const;
};

struct TCommand {
    QString Name;
    QString Summary;    // one line for the list of commands
    QString Arguments;  // in the usage line after the command's name
    std::function<void(QCommandLineParser&)> AddOptions;
    std::function<int(const TCommandContext&)> Run;
    // The options that may be given more than once; any other that takes a value may not.
    QStringList Lists = {};
};

TCommand PortsCommand();
TCommand IdentifyCommand();
TCommand ReadCommand();
TCommand WriteCommand();
TCommand DefaultCommand();
TCommand BatchCommand();
TCommand RunCommand();
