/*
 * Hands out allocations by index, keeping the programmed and the in-hand ones in two sets under
 * FLock. Take moves the lowest free index in hand; Programmed or GiveBack then ends that state.
 * The seeding methods mark what an earlier run programmed, so that Take passes over it. At works
 * out the node id and edits from the settings alone.
 */
#include "NodeAllocator.h"

TNodeAllocator::TNodeAllocator(const TRunSettings& Settings)
    : FSettings(Settings), FCount(Settings.Count) {}

int TNodeAllocator::Available() const {
    return FSettings.Plan.empty() ? MAX_RUN_COUNT : int(FSettings.Plan.size());
}

TAllocation TNodeAllocator::At(int Index) const {
    TAllocation A;
    A.Index = Index;
    A.Edits = FSettings.Profile;
    if (!FSettings.Plan.empty()) {
        const TPlanRow& Row = FSettings.Plan[std::size_t(Index)];
        A.PlanRow = Row.Number;
        // The row's edits are laid over the profile's, so the profile fills in what the row leaves
        // open.
        A.Edits.Merge(Row.Edits);
        if (Row.NodeId) {
            A.NodeId = *Row.NodeId;
            return A;
        }
    }
    A.NodeId = quint16(FSettings.FirstNodeId + Index);
    return A;
}

// The caller holds FLock. The scan starts from 0 each time, so an index given back goes out again
// before higher ones.
std::optional<int> TNodeAllocator::FirstFree() const {
    for (int i = 0; i < Available(); ++i)
        if (!FProgrammed.count(i) && !FInHand.count(i)) return i;
    return std::nullopt;
}

bool TNodeAllocator::Exhausted() const {
    QMutexLocker Locked(&FLock);
    // Only programmed indexes count, since one in hand may come back: with a plan of 4 rows and no
    // count, 3 programmed and 1 in hand is not exhausted, and Take answers AllInHand.
    return (FCount && int(FProgrammed.size()) >= *FCount) || int(FProgrammed.size()) >= Available();
}

TNodeAllocator::TTake TNodeAllocator::Take(TAllocation& Taken) {
    QMutexLocker Locked(&FLock);
    const int Done = int(FProgrammed.size());
    // The test of Exhausted() is repeated because calling it here would lock FLock a second time
    // and hang.
    if ((FCount && Done >= *FCount) || Done >= Available()) return TTake::Exhausted;
    if (FCount && Done + int(FInHand.size()) >= *FCount) return TTake::AllInHand;
    const std::optional<int> Free = FirstFree();
    if (!Free) return TTake::AllInHand;
    FInHand.insert(*Free);
    Taken = At(*Free);
    return TTake::Given;
}

void TNodeAllocator::Programmed(int Index) {
    QMutexLocker Locked(&FLock);
    FInHand.erase(Index);
    FProgrammed.insert(Index);
}

void TNodeAllocator::GiveBack(int Index) {
    QMutexLocker Locked(&FLock);
    FInHand.erase(Index);
}

bool TNodeAllocator::SeedProgrammedNodeId(quint16 NodeId) {
    QMutexLocker Locked(&FLock);
    if (FSettings.Plan.empty()) {
        // Counts the steps from the first id, wrapping as At does: with FFFF first, 0001 is index
        // 2.
        FProgrammed.insert(quint16(NodeId - FSettings.FirstNodeId));
        return true;
    }
    // With a plan, ids can come from the rows, so each is compared; the first match is marked, and
    // an id the plan does not give returns false.
    for (int i = 0; i < Available(); ++i) {
        if (At(i).NodeId == NodeId) {
            FProgrammed.insert(i);
            return true;
        }
    }
    return false;
}

bool TNodeAllocator::SeedProgrammedPlanRow(int Row) {
    QMutexLocker Locked(&FLock);
    // Rows count from 1 and indexes from 0. Without a plan the size is 0, so every row is turned
    // down.
    if (Row < 1 || Row > int(FSettings.Plan.size())) return false;
    FProgrammed.insert(Row - 1);
    return true;
}

std::optional<TAllocation> TNodeAllocator::ProgrammedWith(quint16 NodeId) const {
    QMutexLocker Locked(&FLock);
    for (const int Index : FProgrammed) {
        const TAllocation A = At(Index);
        if (A.NodeId == NodeId) return A;
    }
    return std::nullopt;
}

int TNodeAllocator::ProgrammedCount() const {
    QMutexLocker Locked(&FLock);
    return int(FProgrammed.size());
}

int TNodeAllocator::InHand() const {
    QMutexLocker Locked(&FLock);
    return int(FInHand.size());
}

QString TNodeAllocator::Ranges(const std::set<quint16>& Ids) {
    QStringList Parts;
    for (auto It = Ids.begin(); It != Ids.end();) {
        const quint16 First = *It;
        quint16 Last = First;
        // The iterator moves past First before the inner loop, which then takes in followers:
        // 0010, 0011, 0016 give "0010-0011, 0016".
        ++It;
        while (It != Ids.end() && *It == Last + 1) Last = *It++;
        Parts << (First == Last ? NodeIdText(First)
                                : QStringLiteral("%1-%2").arg(NodeIdText(First), NodeIdText(Last)));
    }
    return Parts.join(QStringLiteral(", "));
}

QString TNodeAllocator::ProgrammedRanges() const {
    QMutexLocker Locked(&FLock);
    std::set<quint16> Ids;
    for (const int Index : FProgrammed) Ids.insert(At(Index).NodeId);
    return Ranges(Ids);
}

// Marks nothing, so the answer holds only until another station calls Take.
std::optional<TAllocation> TNodeAllocator::Next() const {
    QMutexLocker Locked(&FLock);
    const std::optional<int> Free = FirstFree();
    if (!Free) return std::nullopt;
    return At(*Free);
}
