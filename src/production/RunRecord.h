// The run's record: one row per module, for all stations. The stations talk to this interface
// only; the run's storage decides whether it is a CSV log on this machine (TCsvRecord) or a table
// in a database shared by several benches.
//
// The contract every record keeps:
// - NoteInHand is durable before it returns: a station calls it just before a module's write goes
//   on the line, with the block the write carries. Should the run end before the module's row
//   (SIGKILL, a power cut), the next opening of the record finds the note: the module's node id
//   and plan row are spent, and the station on that port may settle it (AdoptLeftInHand).
// - Add is durable before it returns Recorded; only then may "ok" be told. The slot's note goes
//   once its row is in. Failed: the row could not be written (a full disk); Unavailable: the
//   record cannot be reached (a database away). Either way the note stays.
// - A station ended at once after a write notes its module again after the "may hold" row, so
//   that a resumed run can still read whether the module holds the write.
// - AdoptLeftInHand hands the note a cut-short run left for Port to the station in Slot; from then
//   on it is that station's note, ended by its Add as any other.
// Calls may come from any station's thread at once.
#pragma once

#include <QString>
#include <optional>

#include "Outcome.h"
#include "protocol.h"

struct TRecordRow {
    QString Port;
    QString Model, Version;
    QString NodeId;  // given to the module, four hexadecimal digits; empty when none was
    int PlanRow = 0;
    TModuleOutcome Outcome = TModuleOutcome::Failed;
    QString Detail;
    QString HeldNetId, HeldNodeId;  // what the module held before the write
};

// A module whose write a run cut short had sent before its row could be written.
struct TLeftInHand {
    TRecordRow Row;                        // as it was noted
    std::optional<TModuleParams> Written;  // the block its write carried, where the note has it
    int AllocationIndex = -1;              // the allocation it spent, as the storage found it
    // Its "may hold" row is in the record already (the run was ended at once after the write):
    // only a read showing what was written adds a row.
    bool Recorded = false;
};

class TRunRecord {
public:
    virtual ~TRunRecord() = default;

    virtual bool NoteInHand(int Slot, const TRecordRow& Row, const TModuleParams& Written) = 0;

    enum class TAdded { Recorded, Failed, Unavailable };
    virtual TAdded Add(int Slot, const TRecordRow& Row) = 0;

    virtual std::optional<TLeftInHand> AdoptLeftInHand(int Slot, const QString& Port) = 0;
    // The slot's note goes without a row (its row is in the record already).
    virtual void ForgetInHand(int Slot) { Q_UNUSED(Slot); }

    // What went wrong last, with the system's reason.
    virtual QString Error() const = 0;
};
