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
#include <vector>

#include "RunDefinition.h"

class TDbSession;

// What becomes of an allocation with its module's row.
enum class TAllocationEnd {
    Programmed,  // the module holds it
    GivenBack,   // the module is shown not to hold it: it may go to another
    Spent        // the module may hold it: never given again
};

struct TDbRow {
    QString Bench;  // read back only: a bench writes its own rows
    QString Port, Model, Version, NodeId;
    int PlanRow = 0;
    QString Outcome, Detail, HeldNetId, HeldNodeId;
    QDateTime Time;
    std::optional<int> Index;  // the allocation the module had, if any
    TAllocationEnd End = TAllocationEnd::Spent;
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
    // same (Refused: Error() names the difference). Rows Pending (written by this bench while the
    // database was away) go in first; then modules this bench still has in hand from an earlier
    // process are recorded as interrupted, their ids spent: Interrupted() tells how many.
    TJoin Join(const QString& Name, const QString& Bench, const TRunDefinition& Definition,
               const std::vector<TDbRow>& Pending = {});
    // After a lost connection: the bench's lock again, and rows kept meanwhile.
    bool Rejoin(const std::vector<TDbRow>& Pending);
    int Interrupted() const { return FInterrupted; }
    qint64 RunId() const { return FRunId; }

    enum class TTake { Given, AllInHand, Exhausted, Failed };
    TTake Take(const QString& Port, const QString& HeldNetId, const QString& HeldNodeId,
               TDbAllocation& Taken);
    // The module's row, and with its allocation what becomes of it, in one transaction.
    bool Record(const TDbRow& Row);

    // The programmed count of the run across its benches, and the failed.
    struct TTotals {
        int Programmed = 0, Failed = 0, InHand = 0;
        bool Exhausted = false;
    };
    std::optional<TTotals> Totals();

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
    TDbAllocation At(int Index) const;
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
