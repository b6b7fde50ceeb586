// What each module of a run gets: a node id and (with a plan) a plan row, handed out to all
// stations at once. The stations talk to this interface only; the run's storage decides whether
// it lives in this process (TLocalAllocator) or in a database shared by several benches.
//
// The contract every allocator keeps:
// - Take gives the lowest allocation that is neither spent nor in hand, and marks it in hand, in
//   one step (one transaction) that no other station can split.
// - An allocation in hand goes back freely (Settle NotHeld) until its write is sent. Sent() is
//   called before the write goes on the line; from then on the allocation is spent, and returns
//   to the pool only by Settle(NotHeld), which a station calls when the module is shown not to
//   hold the write (it refused it, or a read shows the block it held before).
// - Settle(MayHold): the write's outcome is unknown. The allocation is never given again, in this
//   run or a resumed one, and does not count towards the run's --count.
// - Settle(Programmed) counts towards --count; the run is exhausted when the count is reached or
//   nothing is left to give.
// - An allocator that cannot be reached (a database away) answers Take with Unavailable and Sent
//   with false: the station then sends nothing.
// All calls may come from any station's thread at once.
#pragma once

#include <QString>
#include <optional>
#include <set>

#include "Fields.h"

struct TAllocation {
    int Index = -1;  // the k-th allocation of the run: the k-th plan row, or the first id + k
    quint16 NodeId = 0;
    int PlanRow = 0;  // from 1; 0 without a plan
    TEdits Edits;     // the profile with the plan row laid over it, without the node id
};

class TNodeAllocator {
public:
    virtual ~TNodeAllocator() = default;

    enum class TTake {
        Given,        // Taken is filled and in hand
        AllInHand,    // what is left is in hand elsewhere (one may come back): ask again later
        Exhausted,    // the run has all it was asked for, or nothing is left to give
        Unavailable,  // the allocator cannot be reached now: ask again later
    };
    virtual TTake Take(TAllocation& Taken) = 0;
    // The write is about to go on the line: the allocation is spent. False: do not send it.
    virtual bool Sent(int Index) = 0;

    enum class TSettle {
        NotHeld,     // the module does not hold the write (or it was never sent): back to the pool
        Programmed,  // written and verified
        MayHold,     // unknown: spent for good
    };
    virtual void Settle(int Index, TSettle How) = 0;

    // The allocation a programmed module got, found by its node id.
    virtual std::optional<TAllocation> ProgrammedWith(quint16 NodeId) const = 0;
    // What the next Take would give now; nothing when the run has no more to give.
    virtual std::optional<TAllocation> Next() const = 0;
    virtual bool Exhausted() const = 0;
    virtual std::optional<int> Count() const = 0;
    virtual int ProgrammedCount() const = 0;  // a resumed run's included
    // The node ids programmed so far, as "0010-0014, 0016".
    virtual QString ProgrammedRanges() const = 0;
    // Why Take answers Unavailable now, for the stations to show: "the database (...) is
    // unreachable: ..."; empty while it is reachable.
    virtual QString Unavailable() const { return {}; }
    // Shared by several benches (a database): ProgrammedCount is the run's across them, and
    // FailedAcrossBenches their failed modules.
    virtual bool Shared() const { return false; }
    virtual int FailedAcrossBenches() const { return 0; }
};

// Node ids as ranges: "0010-0014, 0016".
QString NodeIdRanges(const std::set<quint16>& Ids);
