// What became of one module in a production run, as the log, the console and the bench tell it.
// The words are the log's `outcome` column; a resumed run reads them back with OutcomeFromWord.
#pragma once

#include <QString>
#include <optional>

enum class TModuleOutcome {
    Ok,                 // written and read back as written: programmed
    VerifyFailed,       // confirmed, but read back as the block it held before or another node id
    Failed,             // refused the write ("ERROR"), or its block could not be read
    NoAnswer,           // nothing came back before anything was written
    MayHold,            // a write went out whose outcome is unknown: its node id is spent
    Refused,            // its block holds codes this program does not know; nothing was written
    Interrupted,        // the run ended before its write was sent
    AlreadyProgrammed,  // it holds this run's profile with a node id this run gave
};

QString OutcomeWord(TModuleOutcome Outcome);
std::optional<TModuleOutcome> OutcomeFromWord(const QString& Word);

// Whether a module with this outcome may hold the node id and plan row it was given, so that
// neither is given again (in this run or a resumed one).
bool KeepsItsAllocation(TModuleOutcome Outcome);

// Whether the technician must set such a module aside (rather than only take it off).
bool SetsAside(TModuleOutcome Outcome);
