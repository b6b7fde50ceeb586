#include "RunStorage.h"

#include "CsvRecord.h"
#include "DbRunStorage.h"
#include "LocalAllocator.h"

namespace {

// Seeds the allocator with what the log shows spent; returns the ids that are not this run's.
QStringList Seed(const TRunSettings& Settings, const TCsvRecord::TSpent& Spent,
                 TLocalAllocator& Allocator, int& Resumed) {
    QStringList Strange;
    using TSeed = TLocalAllocator::TSeed;
    if (!Settings.Plan.empty() && !Settings.PlanGivesNodeIds()) {
        for (const int Row : Spent.ProgrammedRows)
            if (Allocator.SeedPlanRow(Row, TSeed::Programmed)) ++Resumed;
        for (const int Row : Spent.MayHoldRows) Allocator.SeedPlanRow(Row, TSeed::MayHold);
        return Strange;
    }
    const auto SeedIds = [&](const std::vector<QString>& Ids, TSeed How) {
        for (const QString& Id : Ids) {
            bool Hex = false;
            const uint Value = Id.toUInt(&Hex, 16);
            if (Hex && Value <= 0xFFFF && Allocator.SeedNodeId(quint16(Value), How)) {
                if (How == TSeed::Programmed) ++Resumed;
            } else {
                Strange << Id;
            }
        }
    };
    SeedIds(Spent.ProgrammedIds, TSeed::Programmed);
    SeedIds(Spent.MayHoldIds, TSeed::MayHold);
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
            return Result;
        }
        Storage->Notices = Record->Notices();
        if (Settings.Resume) {
            const QStringList Strange =
                Seed(Settings, Record->Spent(), *Allocator, Storage->Resumed);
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
