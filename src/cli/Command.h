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

    // The port, or nothing after saying what is wrong (exit status 2).
    std::optional<TPortChoice> Port() const;
};

struct TCommand {
    QString Name;
    QString Summary;    // one line for the list of commands
    QString Arguments;  // in the usage line after the command's name
    std::function<void(QCommandLineParser&)> AddOptions;
    std::function<int(const TCommandContext&)> Run;
};

TCommand PortsCommand();
TCommand IdentifyCommand();
TCommand ReadCommand();
TCommand WriteCommand();
TCommand DefaultCommand();
TCommand BatchCommand();
