// The simulator's command line: which module it plays and which faults it shows.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>

#include "SimFaults.h"
#include "SimSeriesOptions.h"
#include "protocol.h"

struct TSimOptions {
    int LinkPort = 0;  // 0: make no port link
    TModuleParams Block{};
    QByteArray Model = "PW433";
    QByteArray Hidden = "SIM";  // the three characters of the identification that are not shown
    QByteArray Version = "1.0";
    bool Pace = true;
    bool Silent = false;
    int DelayMs = 0;
    QByteArray OkText = "OK";
    std::optional<int> SplitMs;
    std::map<std::uint8_t, QByteArray> FixedReplies;  // command byte -> raw answer
    std::optional<int> Answers;
    std::optional<int> HangupAfter;
    bool Control = false;      // faults switched by commands on standard input (SimControl.h)
    TModuleFaults Faults;      // the module's own (SimFaults.h)
    TSimSeriesOptions Series;  // module after module
};

struct TSimOptionsResult {
    std::optional<TSimOptions> Options;  // empty when the command line is wrong or help was asked
    QString Error;                       // what was wrong, for stderr
    bool HelpShown = false;              // the help or the version was printed
};

// Arguments include the program name first, as QCoreApplication::arguments() gives them.
TSimOptionsResult ParseSimOptions(const QStringList& Arguments);

// The longest delay, pause or gap an option takes: a day.
inline constexpr int MAX_OPTION_MS = 24 * 60 * 60 * 1000;
// A whole number from 0 to Max, or nothing.
std::optional<int> ParseCount(const QString& Text, int Max);
// "N:K": after N replies, K requests missed (K from 1).
std::optional<TMiss> ParseMiss(const QString& Text);
