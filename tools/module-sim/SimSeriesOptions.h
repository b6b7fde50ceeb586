// The simulator playing module after module on one port, as a production bench sees them: each
// leaves after a number of replies, and the next comes after a gap, either on a new device (the
// old one unplugged, the port link moved to the new one) or behind the same device (a module
// swapped behind a fixed adapter).
#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <optional>
#include <vector>

#include "SimFaults.h"
#include "protocol.h"

struct TNextModule {
    bool Back = false;  // the module that left comes back as it left (its block, its name)
    std::optional<QByteArray> Model, Version;
    std::optional<TModuleParams> Block;  // none: the first module's starting block
    std::optional<int> LeaveAfter;       // none: --leave-after
    TModuleFaults Faults;
};

struct TSimSeriesOptions {
    std::vector<TNextModule> Next;  // the modules after the first, in order
    std::optional<int> LeaveAfter;  // replies each module gives before it leaves
    int GapMs = 100;                // between one leaving and the next coming
    bool Swap = false;              // the next module behind the same device

    bool Active() const { return LeaveAfter.has_value(); }
};

void AddSeriesOptions(QCommandLineParser& Parser);
// False with Error when a value is wrong.
bool ReadSeriesOptions(const QCommandLineParser& Parser, TSimSeriesOptions& Series, QString& Error);
