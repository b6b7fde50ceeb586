// Hands out what each module gets under a lock shared by all stations: the k-th allocation is the
// k-th plan row (when there is a plan) and its node id (the plan's, or the first id stepped on k
// times). One is taken when a module starts and given back when that module fails; each is used
// by at most one programmed module in a run, whatever order the stations finish in. A resumed run
// seeds it with what its record shows as programmed.
#pragma once

#include <QMutex>
#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "RunSettings.h"

struct TAllocation {
    int Index = -1;
    quint16 NodeId = 0;
    int PlanRow = 0;  // from 1; 0 without a plan
    TEdits Edits;     // the profile with the plan row laid over it, without the node id
};

class TNodeAllocator {
public:
    explicit TNodeAllocator(const TRunSettings& Settings);

    enum class TTake { Given, AllInHand, Exhausted };
    // Given fills Taken. AllInHand: what is left is held by modules in hand (one may fail and give
    // its allocation back). Exhausted: the run has all it was asked for.
    TTake Take(TAllocation& Taken);
    void Programmed(int Index);
    void GiveBack(int Index);

    // What a resumed run's record shows as programmed; false when the id or row is not this run's.
    bool SeedProgrammedNodeId(quint16 NodeId);
    bool SeedProgrammedPlanRow(int Row);

    // The allocation a programmed module got, found by its node id.
    std::optional<TAllocation> ProgrammedWith(quint16 NodeId) const;

    int ProgrammedCount() const;  // resumed ones included
    int InHand() const;
    std::optional<int> Count() const { return FCount; }
    bool Exhausted() const;
    // The node ids programmed so far, as "0010-0014, 0016".
    QString ProgrammedRanges() const;
    // What the next module would get; nothing when the run has no more to give.
    std::optional<TAllocation> Next() const;

    static QString Ranges(const std::set<quint16>& Ids);

private:
    int Available() const;  // Index count: plan rows, or every node id
    TAllocation At(int Index) const;
    std::optional<int> FirstFree() const;

    const TRunSettings FSettings;
    std::optional<int> FCount;
    mutable QMutex FLock;
    std::set<int> FProgrammed;
    std::set<int> FInHand;
};
