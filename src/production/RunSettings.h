// What a production run is asked to do, and the command-line options that say it. pelliwend-cli
// batch and pelliwend-bench take the same options through these functions, with the same checks
// and messages; a wrong one is refused before anything is sent (exit status 2).
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Fields.h"
#include "Plan.h"

struct TRunSettings {
    QStringList Ports;  // as given: COMn, device paths, globs such as /dev/serial/by-id/*
    TEdits Profile;     // every module's fields; its node_id is not used
    QString ProfileFile;
    std::vector<TPlanRow> Plan;  // empty: no plan
    QString PlanFile;
    quint16 FirstNodeId = 0;   // used when the plan gives no node ids
    std::optional<int> Count;  // modules to program in all; none: until stopped
    QString LogPath;           // empty: no record (with Database: this bench's rows as well)
    bool Resume = false;
    // A run shared by several benches: the database (a libpq connection string, URI or service
    // name), the run's name and this bench's (the host name when empty). Empty: this bench alone.
    QString Database, RunName, BenchName;
    QString DatabasePassword;  // typed into the bench window when libpq found none; never stored

    bool PlanGivesNodeIds() const { return !Plan.empty() && Plan.front().NodeId.has_value(); }
};

inline constexpr int MAX_RUN_COUNT = 65536;  // every node id once

// The run's options: --port (unless the program adds its own), --from, --plan, --node-id,
// --count, --log, --resume, and for a run shared through a database --db, --run and --bench.
enum class TPortOption { Add, Leave };
void AddRunOptions(QCommandLineParser& Parser, TPortOption Port = TPortOption::Add);

struct TRunOptionsResult {
    std::optional<TRunSettings> Settings;
    QString Error;  // what is wrong, in one sentence, when Settings is empty
};
// Reads the options back from a parser that has parsed them. Ports adds to those of --port (a
// program's global --port). Reads and checks the profile and the plan.
TRunOptionsResult ReadRunOptions(const QCommandLineParser& Parser, const QStringList& Ports = {});
// The whole command line (the program's name first): the run's options and nothing else.
TRunOptionsResult ParseRunOptions(const QStringList& Arguments);

// The first option given more than once although it takes one value, as "--count is given twice;
// it takes one value"; empty when there is none. Lists names the options that may repeat.
QString RepeatedOption(const QCommandLineParser& Parser, const QStringList& Lists);
