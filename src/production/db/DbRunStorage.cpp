/*
 * Gives the stations of one bench an allocator and a record that work through one shared TDbRun,
 * whose own thread does all the work on the connection. Calls are passed to that thread and waited
 * for, while the views are answered from the last snapshot. An allocation enters FInHand at Take,
 * is tied to a station by Note and leaves with its row in Add; one settled without a note leaves
 * at Settle. When the connection is lost, rows go to the pending list and its file, and Tick
 * reconnects and hands them over. Start has to succeed before the other calls are used.
 */
#include "DbRunStorage.h"

#include <QMutex>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <map>

#include "CsvRecord.h"
#include "DbPendingNote.h"
#include "DbSession.h"
#include "RunDefinition.h"
#include "RunStore.h"

namespace {

constexpr int RETRY_MS = 500;     // between tries to reach a database that went away
constexpr int REFRESH_MS = 1000;  // between looks at what the other benches did

// A module that may hold its node id counts as Spent, the same as one known to be unusable: giving
// the id out again could put it into two modules.
TAllocationEnd EndOf(TNodeAllocator::TSettle How) {
    switch (How) {
        case TNodeAllocator::TSettle::Programmed:
            return TAllocationEnd::Programmed;
        case TNodeAllocator::TSettle::NotHeld:
            return TAllocationEnd::GivenBack;
        case TNodeAllocator::TSettle::MayHold:
            break;
    }
    return TAllocationEnd::Spent;
}

// Without a Settle before the row: what the outcome says of the allocation.
TAllocationEnd EndOf(TModuleOutcome Outcome) {
    if (Outcome == TModuleOutcome::Ok) return TAllocationEnd::Programmed;
    if (KeepsItsAllocation(Outcome)) return TAllocationEnd::Spent;
    return TAllocationEnd::GivenBack;
}

// Everything here but the constructor and the views runs in the database's thread.
class TDbRun {
public:
    TDbRun(const TRunSettings& Settings, TDbAddress Address)
        : FSettings(Settings), FAddress(std::move(Address)) {
        // The object exists to carry work into the thread: what is invoked on it runs where it
        // lives, so it is moved there before the first Call.
        FContext = new QObject;
        FContext->moveToThread(&FThread);
        FThread.setObjectName(QStringLiteral("Run database"));
        FThread.start();
    }
    ~TDbRun() {
        // The timer has to be stopped and the connection closed in the thread that uses them. The
        // store goes before the session it was built on. The last owner must not let go from
        // within the database's thread, since this Call would then wait for itself.
        Call([this] {
            FTimer.reset();
            FStore.reset();
            FSession.reset();
        });
        FContext->deleteLater();
        FThread.quit();
        // Waits for the thread to end, because a QThread must not be destroyed while it runs.
        FThread.wait();
    }

    template <class F>
    void Call(F&& Work) const {
        // The caller blocks until Work has run, so lambdas may capture its locals by reference.
        // Called from the database's thread it would deadlock, which is why the methods here call
        // one another directly.
        QMetaObject::invokeMethod(FContext, std::forward<F>(Work), Qt::BlockingQueuedConnection);
    }

    // In the database's thread: connect and join.
    bool Start(QString& Error, QStringList& Notices, bool& NeedsPassword) {
        FBench = FSettings.BenchName.isEmpty() ? QSysInfo::machineHostName() : FSettings.BenchName;
        FNotePath = PendingNotePath(FSettings.RunName, FBench);
        // Session and store are made here and not in the constructor, so that the connection
        // belongs to the database's thread.
        FSession = std::make_unique<TDbSession>(FAddress);
        FSession->SetPassword(FSettings.DatabasePassword);
        FStore = std::make_unique<TRunStore>(*FSession);
        if (!FSession->Open()) {
            Error = FSession->Error();
            NeedsPassword = FSession->NeedsPassword();
            return false;
        }
        // The kept rows are read before joining because Join takes them along. An unreadable note
        // stops the start, so rows that were promised to be recorded are not passed over in
        // silence.
        if (!LoadPendingNote(FNotePath, FPending, Error)) return false;
        const TRunStore::TJoin Joined =
            FStore->Join(FSettings.RunName, FBench, DefinitionOf(FSettings), FPending);
        if (Joined != TRunStore::TJoin::Joined) {
            Error = FStore->Error();
            return false;
        }
        // The file is removed only after Join has succeeded: when anything fails earlier, the note
        // is still there for the next start.
        if (!FPending.empty()) {
            Notices << QStringLiteral(
                           "wrote %1 row(s) this bench had kept while the database "
                           "was away")
                           .arg(FPending.size());
            FPending.clear();
            if (!SavePendingNote(FNotePath, FPending, Error)) return false;
        }
        if (FStore->Interrupted() > 0)
            Notices << QStringLiteral(
                           "this bench had %1 module(s) in hand when it last ended; recorded as "
                           "interrupted, their node ids spent: set those modules aside")
                           .arg(FStore->Interrupted());
        Notices << QStringLiteral("bench %1 joined the run %2 (%3)")
                       .arg(FBench, FSettings.RunName, FSession->Server());
        // Fills the views before the first station asks. Should it fail, Start still succeeds:
        // Lost marks the database as away and the timer started below reconnects.
        Refresh();
        // Made in this thread, as a QTimer fires in the event loop of the thread it lives in; Tick
        // therefore never overlaps with a Call.
        FTimer = std::make_unique<QTimer>();
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
        FTimer->start(REFRESH_MS);
        return true;
    }

    TNodeAllocator::TTake Take(TAllocation& Taken) {
        // Asked again here although TDbAllocator::Take has looked at the view: the connection may
        // have been lost while this call was waiting its turn.
        if (!FConnected) return TNodeAllocator::TTake::Unavailable;
        TDbAllocation A;
        const TRunStore::TTake Took = FStore->Take(A);
        switch (Took) {
            case TRunStore::TTake::Given:
                break;
            case TRunStore::TTake::AllInHand:
                return TNodeAllocator::TTake::AllInHand;
            case TRunStore::TTake::Exhausted:
                // Brings the views up to date at once, so that Exhausted and the counts need not
                // wait for the next tick.
                Refresh();
                return TNodeAllocator::TTake::Exhausted;
            case TRunStore::TTake::Failed:
                // Any failure to take is treated as a lost connection: the session is closed and
                // Tick opens a new one.
                Lost(FStore->Error());
                return TNodeAllocator::TTake::Unavailable;
        }
        Taken = Allocation(A);
        // Starts with neither a note nor an end, also when the same index was held before and
        // given back.
        FInHand[A.Index] = {};
        return TNodeAllocator::TTake::Given;
    }

    void Settle(int Index, TNodeAllocator::TSettle How) {
        auto It = FInHand.find(Index);
        // An index not held here, or one whose row Add has already written, is left alone.
        if (It == FInHand.end()) return;
        It->second.End = EndOf(How);
        // A module with a note gets its row, and its allocation's end goes with it.
        if (It->second.Noted) return;
        // No row will follow for this allocation, so its end is written by itself. If the database
        // does not take it, it goes to the pending note as an EndAlone row.
        TDbRow Alone;
        Alone.Index = Index;
        Alone.End = *It->second.End;
        Alone.Kind = TDbRow::TKind::EndAlone;
        Alone.Time = QDateTime::currentDateTime();
        FInHand.erase(It);
        if (FConnected && FStore->Settle(Index, Alone.End)) return;
        if (FConnected) Lost(FStore->Error());
        Keep(Alone);
    }

    // Durable before it returns: in the database, or while it is away in the pending note.
    bool Note(int Slot, const TRecordRow& Row) {
        // The row carries no index, so the allocation is found by its node id and plan row among
        // those held and not yet noted. FSlots then remembers it for Add, which is given the same
        // slot.
        for (auto& [Index, Held] : FInHand) {
            if (Held.Noted) continue;
            const TDbAllocation A = FStore->At(Index);
            if (NodeIdText(A.NodeId) != Row.NodeId || A.PlanRow != Row.PlanRow) continue;
            Held.Noted = true;
            FSlots[Slot] = Index;
            if (FConnected) {
                if (FStore->NoteInHand(Index, Row.Port, Row.HeldNetId, Row.HeldNodeId)) return true;
                // An open session after a failure means the database refused the note, and the
                // caller is told. Only a lost connection lets the row go to the pending note
                // instead.
                if (FSession->IsOpen()) {
                    SetError(FStore->Error());
                    return false;
                }
                Lost(FStore->Error());
            }
            // The index alone ties this row to its allocation. If the database stays away, the
            // finished module's row follows it in the pending list, in that order.
            TDbRow Noted;
            Noted.Kind = TDbRow::TKind::InHand;
            Noted.Index = Index;
            Noted.Port = Row.Port;
            Noted.HeldNetId = Row.HeldNetId;
            Noted.HeldNodeId = Row.HeldNodeId;
            Noted.Time = QDateTime::currentDateTime();
            return Keep(Noted);
        }
        SetError(QStringLiteral("node id %1 is not in hand by this bench").arg(Row.NodeId));
        return false;
    }

    TRunRecord::TAdded Add(int Slot, const TRecordRow& Row) {
        TDbRow Written;
        // Made once for each row, before the first attempt: a row whose write was cut off goes
        // into the pending note under the same key, not as a new one.
        Written.Key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Written.Port = Row.Port;
        Written.Model = Row.Model;
        Written.Version = Row.Version;
        Written.NodeId = Row.NodeId;
        Written.PlanRow = Row.PlanRow;
        Written.Outcome = OutcomeWord(Row.Outcome);
        Written.Detail = Row.Detail;
        Written.HeldNetId = Row.HeldNetId;
        Written.HeldNodeId = Row.HeldNodeId;
        Written.Time = QDateTime::currentDateTime();
        // A slot without a note has no entry, and its row is written without an index. The entry
        // is erased so that the station's next module cannot inherit this allocation.
        if (const auto Slotted = FSlots.find(Slot); Slotted != FSlots.end()) {
            const int Index = Slotted->second;
            FSlots.erase(Slotted);
            const auto Held = FInHand.find(Index);
            Written.Index = Index;
            // What Settle said comes before what the outcome suggests: after Settle with NotHeld
            // the allocation is GivenBack, even if KeepsItsAllocation would make the outcome
            // Spent.
            Written.End =
                Held != FInHand.end() && Held->second.End ? *Held->second.End : EndOf(Row.Outcome);
            FInHand.erase(Index);
        }
        // The same three ways as in Note: written, refused with the connection still open, or lost
        // and then kept. A kept row counts as Recorded, because it is on disk when Keep returns
        // true.
        if (FConnected) {
            if (FStore->Record(Written)) {
                Refresh();
                return TRunRecord::TAdded::Recorded;
            }
            if (FSession->IsOpen()) {
                // The database is there and refused the row: a fault, not an absence.
                SetError(FStore->Error());
                return TRunRecord::TAdded::Failed;
            }
            Lost(FStore->Error());
        }
        return Keep(Written) ? TRunRecord::TAdded::Recorded : TRunRecord::TAdded::Failed;
    }

    QString Error() const {
        QMutexLocker Locked(&FViewLock);
        return FError;
    }

    // The views, read by any thread without waiting for the database.
    struct TView {
        TRunStore::TSnapshot Snapshot;
        bool Connected = true;
        QString Why;
    };
    TView View() const {
        // Returns a copy, so the lock is held only for the copying and never during work on the
        // database.
        QMutexLocker Locked(&FViewLock);
        return FView;
    }

    std::optional<TAllocation> ProgrammedWith(quint16 NodeId) {
        if (!FConnected) return std::nullopt;
        const auto Found = FStore->ProgrammedWith(NodeId);
        // Two levels of optional: the outer one is empty when the query failed, the inner one when
        // no allocation matches. The caller gets nullopt for both, and also while the database is
        // away.
        if (!Found) {
            Lost(FStore->Error());
            return std::nullopt;
        }
        if (!*Found) return std::nullopt;
        return Allocation(**Found);
    }

    TAllocation Allocation(const TDbAllocation& A) const {
        TAllocation Taken;
        Taken.Index = A.Index;
        Taken.NodeId = A.NodeId;
        Taken.PlanRow = A.PlanRow;
        Taken.Edits = FSettings.Profile;
        // Plan rows count from 1, and 0 means none: plan row 3 merges Plan[2] into the profile's
        // edits.
        if (A.PlanRow > 0) Taken.Edits.Merge(FSettings.Plan[std::size_t(A.PlanRow - 1)].Edits);
        return Taken;
    }

    // Never changes after construction, so Allocation and Count may read it from any thread
    // without the lock.
    const TRunSettings FSettings;

private:
    struct THeld {
        bool Noted = false;
        // Set only between Settle and Add of a noted module; without a note, Settle erases the
        // entry at once.
        std::optional<TAllocationEnd> End;
    };

    bool Keep(const TDbRow& Row) {
        // The whole list is written again each time. If that fails, the row stays in FPending, so
        // the next save or Rejoin still carries it.
        FPending.push_back(Row);
        QString Problem;
        if (SavePendingNote(FNotePath, FPending, Problem)) return true;
        SetError(Problem);
        return false;
    }

    void SetError(const QString& Text) {
        QMutexLocker Locked(&FViewLock);
        FError = Text;
    }

    void Lost(const QString& Why) {
        // FConnected belongs to the database's thread and needs no lock; FView.Connected is its
        // copy for the other threads.
        FConnected = false;
        FSession->Close();
        QMutexLocker Locked(&FViewLock);
        FView.Connected = false;
        FView.Why = Why;
    }

    void Refresh() {
        const std::optional<TRunStore::TSnapshot> Snapshot = FStore->Snapshot();
        if (!Snapshot) {
            // Called before FViewLock is taken: Lost locks it too, and the mutex is not recursive.
            Lost(FStore->Error());
            return;
        }
        QMutexLocker Locked(&FViewLock);
        FView.Snapshot = *Snapshot;
        FView.Connected = true;
        FView.Why.clear();
    }

    void Tick() {
        if (FConnected) {
            Refresh();
            return;
        }
        if (!FSession->Open()) {
            QMutexLocker Locked(&FViewLock);
            FView.Why = FSession->Error();
            // The interval is shortened only after a failed try: the first try comes up to
            // REFRESH_MS after the loss, the later ones RETRY_MS apart.
            FTimer->setInterval(RETRY_MS);
            return;
        }
        // The kept rows go in before FConnected is set, so no new module is given out ahead of
        // them. If it fails, they stay in FPending and in the file for the next tick.
        if (!FStore->Rejoin(FPending)) {
            Lost(FStore->Error());
            return;
        }
        FPending.clear();
        QString Problem;
        if (!SavePendingNote(FNotePath, FPending, Problem)) SetError(Problem);
        FConnected = true;
        FTimer->setInterval(REFRESH_MS);
        // Marks the view as connected, which lets TDbAllocator::Take through again.
        Refresh();
    }

    const TDbAddress FAddress;
    QThread FThread;
    QObject* FContext = nullptr;
    std::unique_ptr<TDbSession> FSession;
    std::unique_ptr<TRunStore> FStore;
    std::unique_ptr<QTimer> FTimer;
    QString FBench, FNotePath;
    bool FConnected = true;
    std::vector<TDbRow> FPending;
    std::map<int, THeld> FInHand;  // allocations this bench holds
    std::map<int, int> FSlots;     // station -> the allocation its note is for

    mutable QMutex FViewLock;
    TView FView;
    QString FError;
};

class TDbAllocator : public TNodeAllocator {
public:
    explicit TDbAllocator(std::shared_ptr<TDbRun> Run) : FRun(std::move(Run)) {}

    TTake Take(TAllocation& Taken) override {
        // While the database is away the thread may be busy trying to reach it: no waiting.
        if (!FRun->View().Connected) return TTake::Unavailable;
        TTake Result = TTake::Unavailable;
        FRun->Call([&] { Result = FRun->Take(Taken); });
        return Result;
    }
    // Writes nothing: the answer is whether the last view had the database connected.
    bool Sent(int) override { return FRun->View().Connected; }
    void Settle(int Index, TSettle How) override {
        FRun->Call([&] { FRun->Settle(Index, How); });
    }
    std::optional<TAllocation> ProgrammedWith(quint16 NodeId) const override {
        std::optional<TAllocation> Found;
        FRun->Call([&] { Found = FRun->ProgrammedWith(NodeId); });
        return Found;
    }
    std::optional<TAllocation> Next() const override {
        // A preview from the last snapshot: another bench may take this allocation first, so only
        // Take decides.
        const std::optional<TDbAllocation> Next = FRun->View().Snapshot.Next;
        if (!Next) return std::nullopt;
        return FRun->Allocation(*Next);
    }
    bool Exhausted() const override { return FRun->View().Snapshot.Exhausted; }
    std::optional<int> Count() const override { return FRun->FSettings.Count; }
    int ProgrammedCount() const override { return FRun->View().Snapshot.Programmed; }
    QString ProgrammedRanges() const override { return FRun->View().Snapshot.ProgrammedRanges; }
    bool Shared() const override { return true; }
    int FailedAcrossBenches() const override { return FRun->View().Snapshot.Failed; }
    QString Unavailable() const override {
        const TDbRun::TView View = FRun->View();
        return View.Connected
                   ? QString()
                   : QStringLiteral("no new module until the database is back; %1").arg(View.Why);
    }

private:
    std::shared_ptr<TDbRun> FRun;
};

// With --log beside --db, this bench's rows go into its own CSV log as well, once the database
// (or the pending note) has them.
class TDbRecord : public TRunRecord {
public:
    TDbRecord(std::shared_ptr<TDbRun> Run, std::unique_ptr<TCsvRecord> Log)
        : FRun(std::move(Run)), FLog(std::move(Log)) {}

    bool NoteInHand(int Slot, const TRecordRow& Row, const TModuleParams&) override {
        bool Noted = false;
        FRun->Call([&] { Noted = FRun->Note(Slot, Row); });
        return Noted;
    }
    TAdded Add(int Slot, const TRecordRow& Row) override {
        TAdded Result = TAdded::Failed;
        FRun->Call([&] { Result = FRun->Add(Slot, Row); });
        if (Result != TAdded::Recorded || !FLog) return Result;
        // The log is written only after the database or the pending note has the row. From here on
        // the log's result is the answer, and its error comes before the run's in Error.
        const TAdded Logged = FLog->Add(Slot, Row);
        if (Logged != TAdded::Recorded) {
            QMutexLocker Locked(&FLock);
            FLogError = FLog->Error();
        }
        return Logged;
    }
    // A module a killed bench had in hand is recorded when the bench joins again.
    std::optional<TLeftInHand> AdoptLeftInHand(int, const QString&) override {
        return std::nullopt;
    }
    QString Error() const override {
        QMutexLocker Locked(&FLock);
        return FLogError.isEmpty() ? FRun->Error() : FLogError;
    }

private:
    std::shared_ptr<TDbRun> FRun;
    std::unique_ptr<TCsvRecord> FLog;
    mutable QMutex FLock;
    QString FLogError;
};

}  // namespace

TRunStorageResult OpenDbRunStorage(const TRunSettings& Settings) {
    TRunStorageResult Result;
    const TDbAddressResult Address = ParseDbAddress(Settings.Database);
    if (!Address.Address) {
        Result.Error = Address.Error;
        return Result;
    }
    std::unique_ptr<TCsvRecord> Log;
    if (!Settings.LogPath.isEmpty()) {
        Log = std::make_unique<TCsvRecord>();
        // Opened before the run is joined, so that a bad log path ends the start without a trace
        // in the database.
        if (!Log->Open(Settings.LogPath, false)) {
            Result.Error = Log->Error();
            return Result;
        }
    }
    // Shared by the allocator and the record; the thread and the connection end with the last of
    // them. When the start fails, they end on return from here.
    auto Run = std::make_shared<TDbRun>(Settings, *Address.Address);
    bool Started = false;
    QStringList Notices;
    Run->Call([&] { Started = Run->Start(Result.Error, Notices, Result.NeedsPassword); });
    if (!Started) return Result;
    auto Storage = std::make_unique<TRunStorage>();
    Storage->Allocator = std::make_unique<TDbAllocator>(Run);
    // Has to come before Log is moved into the record.
    if (Log) Notices = Log->Notices() + Notices;
    Storage->Record = std::make_unique<TDbRecord>(Run, std::move(Log));
    Storage->Notices = Notices;
    Result.Storage = std::move(Storage);
    return Result;
}
