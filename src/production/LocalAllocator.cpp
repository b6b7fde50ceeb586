/*
 * Hands out the allocations of a run within one process. Each is an index, and the sets of
 * programmed, spent and in-hand indexes, all under FLock, say what has become of it; an index in
 * none of them is free. Seeding fills the sets from an earlier log, Take moves a free index in
 * hand, and Settle takes it out again. Node ids and edits are not stored but worked out from the
 * constant settings by At.
 */
#include "LocalAllocator.h"

#include <QStringList>

// Walks the sorted set and stretches each range while the next id is one higher: 0010, 0011, 0012,
// 0014 give "0010-0012, 0014". Last + 1 is computed as an int, so FFFF does not join up with 0000.
QString NodeIdRanges(const std::set<quint16>& Ids) {
    QStringList Parts;
    for (auto It = Ids.begin(); It != Ids.end();) {
        const quint16 First = *It;
        quint16 Last = First;
        ++It;
        while (It != Ids.end() && *It == Last + 1) Last = *It++;
        Parts << (First == Last ? NodeIdText(First)
                                : QStringLiteral("%1-%2").arg(NodeIdText(First), NodeIdText(Last)));
    }
    return Parts.join(QStringLiteral(", "));
}

TLocalAllocator::TLocalAllocator(const TRunSettings& Settings)
    : FSettings(Settings), FCount(Settings.Count) {}

int TLocalAllocator::Available() const {
    return FSettings.Plan.empty() ? MAX_RUN_COUNT : int(FSettings.Plan.size());
}

// Reads only constant settings, so it needs no lock. With a plan, Index must lie within it, as it
// is not checked here.
TAllocation TLocalAllocator::At(int Index) const {
    TAllocation A;
    A.Index = Index;
    A.Edits = FSettings.Profile;
    if (!FSettings.Plan.empty()) {
        const TPlanRow& Row = FSettings.Plan[std::size_t(Index)];
        A.PlanRow = Row.Number;
        A.Edits.Merge(Row.Edits);
        if (Row.NodeId) {
            A.NodeId = *Row.NodeId;
            return A;
        }
    }
    // A plan row without an id still steps by its own index: from 0010, the third row gets 0012
    // whatever the rows before it name. The cast wraps: FFFE with index 3 gives 0001.
    A.NodeId = quint16(FSettings.FirstNodeId + Index);
    return A;
}

std::optional<int> TLocalAllocator::FirstFree() const {
    for (int i = 0; i < Available(); ++i)
        if (!FProgrammed.count(i) && !FInHand.count(i) && !FSpent.count(i)) return i;
    return std::nullopt;
}

// The caller holds FLock, which is not recursive. While anything is in hand it may come back, so
// short of the count the run is not yet exhausted.
bool TLocalAllocator::ExhaustedLocked() const {
    const int Done = int(FProgrammed.size());
    if (FCount && Done >= *FCount) return true;
    return FInHand.empty() && !FirstFree();
}

bool TLocalAllocator::Exhausted() const {
    QMutexLocker Locked(&FLock);
    return ExhaustedLocked();
}

TNodeAllocator::TTake TLocalAllocator::Take(TAllocation& Taken) {
    QMutexLocker Locked(&FLock);
    if (ExhaustedLocked()) return TTake::Exhausted;
    // In-hand modules count as if they will succeed, so the count is not overshot: with a count of
    // 5, 3 programmed and 2 in hand, a third station waits. Spent indexes are left out, so another
    // allocation makes up for them.
    if (FCount && int(FProgrammed.size() + FInHand.size()) >= *FCount) return TTake::AllInHand;
    const std::optional<int> Free = FirstFree();
    if (!Free) return TTake::AllInHand;
    FInHand.insert(*Free);
    Taken = At(*Free);
    return TTake::Given;
}

bool TLocalAllocator::Sent(int Index) {
    QMutexLocker Locked(&FLock);
    return FInHand.count(Index) > 0;
}

// NotHeld only leaves the in-hand set, which frees the index. The moves share one lock, so no
// station can see a programmed index as free in between.
void TLocalAllocator::Settle(int Index, TSettle How) {
    QMutexLocker Locked(&FLock);
    FInHand.erase(Index);
    if (How == TSettle::Programmed) FProgrammed.insert(Index);
    if (How == TSettle::MayHold) FSpent.insert(Index);
}

// Programmed wins over MayHold in whichever order the two are seeded, so an index is not left in
// both sets.
void TLocalAllocator::Seed(int Index, TSeed How) {
    QMutexLocker Locked(&FLock);
    if (How == TSeed::Programmed) {
        FSpent.erase(Index);
        FProgrammed.insert(Index);
    } else if (!FProgrammed.count(Index)) {
        FSpent.insert(Index);
    }
}

std::optional<int> TLocalAllocator::SeedNodeId(quint16 NodeId, TSeed How) {
    if (FSettings.Plan.empty()) {
        // The inverse of the step in At, with the same wrap: from FFFE, id 0001 gives index 3.
        const int Index = quint16(NodeId - FSettings.FirstNodeId);
        Seed(Index, How);
        return Index;
    }
    for (int i = 0; i < Available(); ++i) {
        if (At(i).NodeId == NodeId) {
            Seed(i, How);
            return i;
        }
    }
    return std::nullopt;
}

std::optional<int> TLocalAllocator::SeedPlanRow(int Row, TSeed How) {
    if (Row < 1 || Row > int(FSettings.Plan.size())) return std::nullopt;
    Seed(Row - 1, How);
    return Row - 1;
}

std::optional<TAllocation> TLocalAllocator::ProgrammedWith(quint16 NodeId) const {
    QMutexLocker Locked(&FLock);
    for (const int Index : FProgrammed) {
        const TAllocation A = At(Index);
        if (A.NodeId == NodeId) return A;
    }
    return std::nullopt;
}

int TLocalAllocator::ProgrammedCount() const {
    QMutexLocker Locked(&FLock);
    return int(FProgrammed.size());
}

int TLocalAllocator::InHand() const {
    QMutexLocker Locked(&FLock);
    return int(FInHand.size());
}

QString TLocalAllocator::ProgrammedRanges() const {
    QMutexLocker Locked(&FLock);
    std::set<quint16> Ids;
    // Plan ids need not follow the index order; the set sorts them for the ranges.
    for (const int Index : FProgrammed) Ids.insert(At(Index).NodeId);
    return NodeIdRanges(Ids);
}

// Only a look: nothing is marked in hand, so another station may take this allocation first.
std::optional<TAllocation> TLocalAllocator::Next() const {
    QMutexLocker Locked(&FLock);
    const std::optional<int> Free = FirstFree();
    if (!Free) return std::nullopt;
    return At(*Free);
}
