// Faults of one module rather than of the line: what becomes of a write it has stored, and what
// its first reads answer. The first module takes them from the command line; each module of --next
// has only those its own items name.
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// A stretch of requests the module takes without acting on or answering them, as a module busy or
// a driver's hiccup, while it stays on the line: those that come once it has given After replies,
// Count of them. Each counts as a reply, so that a later stretch's After counts them too.
struct TMiss {
    int After = 0;
    int Count = 1;
};

struct TModuleFaults {
    bool IgnoreWrites = false;      // confirms a write but keeps the block
    bool SilentAfterWrite = false;  // stores a write, never answers it, and answers nothing after
    std::optional<int> LateOkMs;    // stores a write at once and answers it this much later
    bool HangupAfterWrite = false;  // stores a write, then the line hangs up before the answer
    QList<QByteArray> FirstReads;   // the first reads' answers, exactly these bytes, one each
    QList<TMiss> Misses;
};

// At most one thing becomes of a stored write's answer.
inline bool WriteFaultsAgree(const TModuleFaults& Faults) {
    return int(Faults.SilentAfterWrite) + int(Faults.LateOkMs.has_value()) +
               int(Faults.HangupAfterWrite) <=
           1;
}
