// What a write came to, and so what becomes of the node id and plan row it carried. This is the
// one place where that is decided; the station only gathers the evidence (WriteSequence.h).
//
// A write once sent spends its allocation. It goes back to the pool only when the module is shown
// not to hold the write: a read shows the block it held before. A write the module confirmed and
// that reads back as written is programmed. A write whose outcome is not known (no answer, an
// answer that is not "OK", the line gone, no read back) is settled by one more read while the
// module is there: holding exactly what was written it is programmed, its answer lost; holding
// its old block it does not hold the write; anything else, or no read at all, and the module may
// hold the id: "may hold", set aside, and the id is never given again.
#pragma once

#include <QString>
#include <optional>

#include "ModuleSession.h"
#include "NodeAllocator.h"
#include "Outcome.h"
#include "protocol.h"

struct TWriteEvidence {
    TModuleParams Held{};                   // what the module held before the write
    TModuleParams Written{};                // what the write carried
    quint16 NodeId = 0;                     // the write's node id, for the words
    TOutcome Answer = TOutcome::NoAnswer;   // Done: the module answered "OK"
    QString AnswerFailure;                  // how the answer failed, when it did
    std::optional<TModuleParams> ReadBack;  // the last block read after the write, if any was
    QString ReadFailure;                    // why no block could be read, when none was
    QString EndedBy;  // the run was ended (SIGTERM, ...) before the read back: nothing more sent
};

struct TWriteVerdict {
    TModuleOutcome Outcome = TModuleOutcome::MayHold;
    QString Detail;
    TNodeAllocator::TSettle Settle = TNodeAllocator::TSettle::MayHold;
    bool SetAside = true;
};

TWriteVerdict JudgeWrite(const TWriteEvidence& Evidence);
