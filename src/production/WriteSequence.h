// The exchanges that tell what a module's write came to: the write, a read back, and when that
// read gives no block, one more read while the module is there. What they show is judged by
// JudgeWrite (WriteRule.h). Nothing more is sent once the run has been ended.
#pragma once

#include <functional>

#include "ModuleSession.h"
#include "WriteRule.h"

class TWriteSequence {
public:
    // EndedBy: why the run was ended at once ("SIGTERM"), or empty while it goes on. Step: the
    // station shows "verifying" with it.
    TWriteSequence(TModuleSession& Session, std::function<QString()> EndedBy,
                   std::function<void(const QString&)> Step);

    TWriteEvidence Run(const TModuleParams& Held, const TModuleParams& Written, quint16 NodeId);

    // Reads after the write: the read back, and one more when it gives no block.
    static constexpr int READS_AFTER_WRITE = 2;

private:
    TModuleSession& FSession;
    std::function<QString()> FEndedBy;
    std::function<void(const QString&)> FStep;
};

// A session's failure as a clause: "No answer from a module on COM3" without its full stop.
QString FailureClause(const QString& Sentence);
