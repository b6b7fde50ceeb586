// Production programming: module after module on one port. For each it waits until a module
// answers, writes the profile with the current node id, reads the block back to verify, steps the
// node id only when the module holds what was written, and waits until that module no longer
// answers before it looks for the next. Ctrl+C ends the run after the module in hand.
#pragma once

#include <QString>
#include <optional>

#include "BatchLog.h"
#include "Fields.h"
#include "Interrupt.h"
#include "ModuleSession.h"

struct TBatchSettings {
    TEdits Profile;
    TModuleParams FirstNodeId{};  // only the NodeID bytes count
    std::optional<int> Count;     // modules to program; none: until Ctrl+C
};

class TBatchRun {
public:
    TBatchRun(TModuleSession& Session, TBatchSettings Settings, TBatchLog* Log);
    // The exit status: 0 when no module failed, 1 otherwise; 2 when a module's block holds codes
    // unknown here that the profile does not set (the run ends there, nothing written to it).
    int Run();

private:
    struct TResult {
        bool Done = false;
        bool Refused = false;  // nothing written: the block would keep codes unknown here
        QString Outcome;       // ok, no answer, failed, verify failed, refused
        QString Detail;
    };

    bool WaitForModule(TIdentification& Id);
    bool WaitUntilGone();
    TResult Program(TModuleParams& Written);
    void Record(const TIdentification& Id, const QString& NodeId, const TResult& Result);
    // Waits Milliseconds; false when Ctrl+C came.
    bool Pause(int Milliseconds);
    void ShowStatus(const QString& Text);
    void ClearStatus();
    bool Stopping() const;

    TModuleSession& FSession;
    TBatchSettings FSettings;
    TBatchLog* FLog;
    TInterrupt FInterrupt;
    TModuleParams FNodeId;
    int FDone = 0;
    int FFailed = 0;
    bool FStatusShown = false;
    bool FLogFailed = false;
    bool FRefused = false;
};
