// The allocator of a run on one machine: the k-th allocation is the k-th plan row (with a plan)
// and its node id (the plan's, or the first id stepped on k times, 0000 after FFFF). A resumed
// run seeds it with what its log shows as spent.
#pragma once

#include <QMutex>
#include <set>

#include "NodeAllocator.h"
#include "RunSettings.h"

class TLocalAllocator : public TNodeAllocator {
public:
    explicit TLocalAllocator(const TRunSettings& Settings);

    TTake Take(TAllocation& Taken) override;
    bool Sent(int Index) override;
    void Settle(int Index, TSettle How) override;
    std::optional<TAllocation> ProgrammedWith(quint16 NodeId) const override;
    std::optional<TAllocation> Next() const override;
    bool Exhausted() const override;
    std::optional<int> Count() const override { return FCount; }
    int ProgrammedCount() const override;
    QString ProgrammedRanges() const override;

    enum class TSeed { Programmed, MayHold };
    // What a resumed run's log shows: the allocation's index, or nothing when the id or row is
    // not one this run gives.
    std::optional<int> SeedNodeId(quint16 NodeId, TSeed How);
    std::optional<int> SeedPlanRow(int Row, TSeed How);

    int InHand() const;

private:
    int Available() const;  // how many allocations there are: plan rows, or every node id
    TAllocation At(int Index) const;
    std::optional<int> FirstFree() const;
    bool ExhaustedLocked() const;
    void Seed(int Index, TSeed How);

    const TRunSettings FSettings;
    const std::optional<int> FCount;
    mutable QMutex FLock;
    std::set<int> FProgrammed;
    std::set<int> FSpent;  // may hold: never given again, not counted
    std::set<int> FInHand;
};
