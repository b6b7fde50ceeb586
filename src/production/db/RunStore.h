// A production run kept in the database, as one bench sees it through its own connection: joining
// the run (its settings stored by the first bench, compared by every other), taking a node id and
// plan row in one transaction, and a module's row with what becomes of its allocation in another.
//
// Taking: the run's row is locked (SELECT ... FOR UPDATE) for the transaction, so that benches take
// one after another; the allocation given is the lowest one given back, or else the next never
// given. Programmed and spent ones are never given again.
//
// One process a bench: a bench holds a session lock on its name in the run while connected, so
// that a second process of the same name, or a release of the bench, is refused while it lives.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

#include "RunDefinition.h"

class TDbSession;

// What becomes of an allocation with its module's row.
enum class TAllocationEnd {
    Programmed,  // the module holds it
    GivenBack,   // the module is shown not to hold it: it may go to another
    Spent        // the module may hold it: never given again
};
// The word the tables and the pending note keep for it.
QString AllocationEndWord(TAllocationEnd End);
TAllocationEnd AllocationEndFromWord(const QString& Word);

struct TDbRow {
    // Names the row once for all: a row written again (its commit's answer lost) is not doubled.
    QString Key;    // a new one when empty
    QString Bench;  // read back only: a bench writes its own rows
    QString Port, Model, Version, NodeId;
    int PlanRow = 0;
    QString Outcome, Detail, HeldNetId, HeldNodeId;
    QDateTime Time;
    std::optional<int> Index;  // the allocation the module had, if any
    TAllocationEnd End = TAllocationEnd::Spent;
    // Kept while the database was away: a note of the module in hand, or an end without a row.
    enum class TKind { Row, InHand, EndAlone } Kind = TKind::Row;
};

struct TDbAllocation {
    int Index = -1;
    quint16 NodeId = 0;
    int PlanRow = 0;
};

struct TStationTally {
    QString Bench, Port;
    int Programmed = 0, Failed = 0;
    QString NodeIds;  // programmed, as ranges
};
struct TInHandModule {
    QString Bench, Port, NodeId;
    int PlanRow = 0;
    QDateTime Since;
};
struct TRunReport {
    QString Name;
    QJsonObject Settings;
    QDateTime Created;
    std::vector<TStationTally> Stations;
    int Programmed = 0, Failed = 0;
    QString NodeIds;
    std::optional<TDbAllocation> Next;
    std::vector<TInHandModule> InHand;
};

class TRunStore {
public:
    explicit TRunStore(TDbSession& Session) : FSession(Session) {}

    QString Error() const { return FError; }

    // Makes or upgrades the tables.
    bool Prepare();

    enum class TJoin { Joined, Refused, Failed };
    // Joins the run Name as Bench: the first bench stores Definition; any other must bring the
    // same (Refused: Error() names the difference). Rows Pending (kept by this bench while the
    // database was away) go in first; then modules this bench still has in hand from an earlier
    // process are recorded as interrupted, their ids spent (Interrupted() tells how many), and
    // allocations it had taken without sending anything are given back.
    TJoin Join(const QString& Name, const QString& Bench, const TRunDefinition& Definition,
               const std::vector<TDbRow>& Pending = {});
    // After a lost connection: the bench's lock again, and rows kept meanwhile.
    bool Rejoin(const std::vector<TDbRow>& Pending);
    int Interrupted() const { return FInterrupted; }
    qint64 RunId() const { return FRunId; }

    enum class TTake { Given, AllInHand, Exhausted, Failed };
    TTake Take(TDbAllocation& Taken);
    // The module of allocation Index is about to be written: from now on its id is spent should
    // the bench end before its row. Port and the ids it held before go into the note.
    bool NoteInHand(int Index, const QString& Port, const QString& HeldNetId,
                    const QString& HeldNodeId);
    // The module's row, and with its allocation what becomes of it, in one transaction.
    bool Record(const TDbRow& Row);

    // An allocation's end without a row (a module given back before anything was recorded).
    bool Settle(int Index, TAllocationEnd End);

    // The run as all its benches have it now.
    struct TSnapshot {
        QString ProgrammedRanges;  // "0100-0117, 0119"
        int Programmed = 0, Failed = 0, InHand = 0;
        std::optional<TDbAllocation> Next;
        bool Exhausted = false;
    };
    std::optional<TSnapshot> Snapshot();
    // The allocation of a programmed module, found by its node id: nothing when none has it.
    std::optional<std::optional<TDbAllocation>> ProgrammedWith(quint16 NodeId);
    TDbAllocation At(int Index) const;

    // For pelliwend-cli run: every run by name, one run's report, its rows, and a dead bench's
    // modules in hand recorded as interrupted (refused while that bench is connected).
    std::optional<QStringList> Runs();
    std::optional<TRunReport> Report(const QString& Name);
    std::optional<std::vector<TDbRow>> Rows(const QString& Name);
    std::optional<int> ReleaseBench(const QString& Name, const QString& Bench);

private:
    bool Fail();
    bool LockBench(qint64 BenchId, bool& Held);
    bool WriteRow(const TDbRow& Row);
    bool InterruptInHand(const QString& Bench, const QString& Detail, int& Count);
    std::optional<qint64> RunIdOf(const QString& Name);

    TDbSession& FSession;
    QString FError;
    qint64 FRunId = 0;
    qint64 FBenchId = 0;
    QString FBench;
    QJsonObject FSettings;
    int FAvailable = 0;
    std::optional<int> FCount;
    int FInterrupted = 0;
};
