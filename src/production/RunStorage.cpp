#include "RunStorage.h"

#include "CsvRecord.h"
#include "DbRunStorage.h"
#include "LocalAllocator.h"

namespace {

using TSeed = TLocalAllocator::TSeed;

bool PlanRowsOnly(const TRunSettings& Settings) {
    return !Settings.Plan.empty() && !Settings.PlanGivesNodeIds();
}

std::optional<int> SeedOne(const TRunSettings& Settings, TLocalAllocator& Allocator,
                           const QString& NodeId, int PlanRow, TSeed How) {
    if (PlanRowsOnly(Settings)) return Allocator.SeedPlanRow(PlanRow, How);
    bool Hex = false;
    const uint Value = NodeId.toUInt(&Hex, 16);
    if (!Hex || Value > 0xFFFF) return std::nullopt;
    return Allocator.SeedNodeId(quint16(Value), How);
}

// Seeds the allocator with what the log shows spent; returns the ids that are not this run's.
QStringList Seed(const TRunSettings& Settings, TCsvRecord& Record, TLocalAllocator& Allocator) {
    QStringList Strange;
    const TCsvRecord::TSpent& Spent = Record.Spent();
    if (PlanRowsOnly(Settings)) {
        for (const int Row : Spent.ProgrammedRows) Allocator.SeedPlanRow(Row, TSeed::Programmed);
        for (const int Row : Spent.MayHoldRows) Allocator.SeedPlanRow(Row, TSeed::MayHold);
    } else {
        for (const QString& Id : Spent.ProgrammedIds)
            if (!SeedOne(Settings, Allocator, Id, 0, TSeed::Programmed)) Strange << Id;
        for (const QString& Id : Spent.MayHoldIds)
            if (!SeedOne(Settings, Allocator, Id, 0, TSeed::MayHold)) Strange << Id;
    }
    for (TLeftInHand& Left : Record.LeftInHand())
        Left.AllocationIndex =
            SeedOne(Settings, Allocator, Left.Row.NodeId, Left.Row.PlanRow, TSeed::MayHold)
                .value_or(-1);
    Strange.removeDuplicates();
    return Strange;
}

}  // namespace

std::unique_ptr<TNodeAllocator> MakeLocalAllocator(const TRunSettings& Settings) {
    return std::make_unique<TLocalAllocator>(Settings);
}

TRunStorageResult OpenRunStorage(const TRunSettings& Settings) {
    if (!Settings.Database.isEmpty()) return OpenDbRunStorage(Settings);
    TRunStorageResult Result;
    auto Storage = std::make_unique<TRunStorage>();
    auto Allocator = std::make_unique<TLocalAllocator>(Settings);
    if (!Settings.LogPath.isEmpty()) {
        auto Record = std::make_unique<TCsvRecord>();
        if (!Record->Open(Settings.LogPath, Settings.Resume)) {
            Result.Error = Record->Error();
            Result.WrongInput = Record->WrongInput();
            return Result;
        }
        Storage->Notices = Record->Notices();
        if (Settings.Resume) {
            const QStringList Strange = Seed(Settings, *Record, *Allocator);
            Storage->Resumed = Allocator->ProgrammedCount();
            Storage->Notices << QStringLiteral("resuming the run of %1 (programmed before: %2)")
                                    .arg(Settings.LogPath)
                                    .arg(Storage->Resumed);
            if (!Strange.isEmpty())
                Storage->Notices << QStringLiteral(
                                        "the log records node ids this run does not give: %1")
                                        .arg(Strange.join(QStringLiteral(", ")));
        }
        Storage->Record = std::move(Record);
    }
    Storage->Allocator = std::move(Allocator);
    Result.Storage = std::move(Storage);
    return Result;
}
