/*
 * Shares one run among several benches through database tables, so that an allocation is in the
 * hands of one bench at a time. Join stores or checks the settings, locks the bench's name and
 * clears up what it left behind. Take then reserves an allocation, NoteInHand marks that a write
 * may follow, and Record or Settle ends it. RunIdOf loads the run's id, settings and limits into
 * members that the other statements and At rely on, so Join or a method given the run's name must
 * come first. Database failures leave their reason in FError.
 */
#include "RunStore.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QUuid>
#include <set>

#include "DbSchema.h"
#include "DbSession.h"
#include "NodeAllocator.h"

namespace {

// The first key of the session locks a bench holds on its name; the second is the bench's id.
constexpr int BENCH_LOCK = 0x50570002;

const QString INTERRUPTED_DETAIL = QStringLiteral(
    "the bench ended with this module in hand (killed, or its computer stopped); its write may "
    "have been sent: set that module aside");

// An empty text, never NULL: the driver binds a null QString as NULL.
QVariant Text(const QString& Value) {
    return Value.isNull() ? QVariant(QStringLiteral("")) : QVariant(Value);
}

// A plan row of 0 or less means none and is stored as a NULL of integer type; toInt() on that NULL
// gives 0 again when it is read.
QVariant Nullable(int PlanRow) {
    return PlanRow > 0 ? QVariant(PlanRow) : QVariant(QMetaType(QMetaType::Int));
}

QString Ranges(const std::set<int>& Ids) {
    std::set<quint16> NodeIds;
    for (const int Id : Ids) NodeIds.insert(quint16(Id));
    return NodeIdRanges(NodeIds);
}

// Failed as the stations count it: neither programmed, found programmed, nor refused unwritten.
const QString FAILED = QStringLiteral("outcome NOT IN ('ok', 'already programmed', 'refused')");

}  // namespace

// These words are stored in the allocations' state column, and the SQL below compares against them
// as literals, so both must change together.
QString AllocationEndWord(TAllocationEnd End) {
    switch (End) {
        case TAllocationEnd::Programmed:
            return QStringLiteral("programmed");
        case TAllocationEnd::GivenBack:
            return QStringLiteral("given back");
        case TAllocationEnd::Spent:
            break;
    }
    return QStringLiteral("spent");
}

TAllocationEnd AllocationEndFromWord(const QString& Word) {
    if (Word == QLatin1String("programmed")) return TAllocationEnd::Programmed;
    if (Word == QLatin1String("given back")) return TAllocationEnd::GivenBack;
    return TAllocationEnd::Spent;  // and whatever cannot be read: never given again
}

// Takes the session's message before rolling back, so that the rollback cannot replace it. The
// constant false lets callers write "return Fail()", or "return Fail(), value" where another type
// is returned.
bool TRunStore::Fail() {
    FError = FSession.Error();
    FSession.Rollback();
    return false;
}

bool TRunStore::Prepare() {
    if (EnsureSchema(FSession, FError)) return true;
    return false;
}

// Works out an allocation from its index and the stored settings alone, so the same index gives
// the same node id on every bench. A plan row's own node_id wins; otherwise the index is added to
// the first id: "0100" and index 5 give 0105. The plan row is kept in both cases.
TDbAllocation TRunStore::At(int Index) const {
    TDbAllocation A;
    A.Index = Index;
    const QJsonArray Plan = FSettings.value(QStringLiteral("plan")).toArray();
    if (Index < Plan.size()) {
        const QJsonObject Row = Plan[Index].toObject();
        A.PlanRow = Row.value(QStringLiteral("row")).toInt();
        if (Row.contains(QStringLiteral("node_id"))) {
            A.NodeId = quint16(Row.value(QStringLiteral("node_id")).toString().toUInt(nullptr, 16));
            return A;
        }
    }
    const uint First =
        FSettings.value(QStringLiteral("first_node_id")).toString().toUInt(nullptr, 16);
    A.NodeId = quint16(First + uint(Index));
    return A;
}

std::optional<qint64> TRunStore::RunIdOf(const QString& Name) {
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("SELECT id, settings, available, run_count FROM pelliwend.runs "
                       "WHERE name = ?"),
        {Name});
    if (!Query) {
        Fail();
        return std::nullopt;
    }
    if (!Query->next()) {
        FError = QStringLiteral("there is no run \"%1\" in the database (%2)")
                     .arg(Name, FSession.Server());
        return std::nullopt;
    }
    // From here the store works on this run with the settings the database holds, not those the
    // caller brought. A later call with another name moves the whole store to that run.
    FRunId = Query->value(0).toLongLong();
    FSettings = ParseDefinition(Query->value(1).toString()).value_or(QJsonObject());
    FAvailable = Query->value(2).toInt();
    FCount = Query->value(3).isNull() ? std::nullopt : std::optional<int>(Query->value(3).toInt());
    return FRunId;
}

// Tries the lock without waiting. The return value tells whether the question could be asked, and
// Held whether the name was free. The lock belongs to the session, not to a transaction: it
// outlasts commits and ends with an unlock or with the connection.
bool TRunStore::LockBench(qint64 BenchId, bool& Held) {
    QSqlQuery* Query = FSession.Exec(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"),
                                     {BENCH_LOCK, int(BenchId)});
    if (!Query || !Query->next()) return Fail();
    Held = Query->value(0).toBool();
    return true;
}

// Refused means the user has to change something, the settings or the bench's name; Failed means
// the database work did not succeed.
TRunStore::TJoin TRunStore::Join(const QString& Name, const QString& Bench,
                                 const TRunDefinition& Definition,
                                 const std::vector<TDbRow>& Pending) {
    FBench = Bench;
    FInterrupted = 0;
    if (!Prepare()) return TJoin::Failed;
    // Two benches starting a new run at once: one stores it, the other finds it.
    if (!FSession.Exec(
            QStringLiteral(
                "INSERT INTO pelliwend.runs (name, settings, available, run_count, created_by) "
                "VALUES (?, ?, ?, ?, ?) ON CONFLICT (name) DO NOTHING"),
            {Name, Definition.Text(), Definition.Available,
             Definition.Count ? QVariant(*Definition.Count) : QVariant(QMetaType(QMetaType::Int)),
             Bench})) {
        Fail();
        return TJoin::Failed;
    }
    // Read back whether or not the insert stored anything, so a bench that lost the race compares
    // itself with the winner's settings.
    if (!RunIdOf(Name)) return TJoin::Failed;
    const QString Difference = DefinitionDifference(FSettings, Definition.Json);
    if (!Difference.isEmpty()) {
        FError = QStringLiteral("the run \"%1\" was started with other settings: %2; nothing sent")
                     .arg(Name, Difference);
        return TJoin::Refused;
    }
    // The update changes nothing, but it makes RETURNING give the id of a bench that joined
    // before; with DO NOTHING an existing row would return none.
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("INSERT INTO pelliwend.benches (run_id, name) VALUES (?, ?) "
                       "ON CONFLICT (run_id, name) DO UPDATE SET name = EXCLUDED.name "
                       "RETURNING id"),
        {FRunId, Bench});
    if (!Query || !Query->next()) {
        Fail();
        return TJoin::Failed;
    }
    FBenchId = Query->value(0).toLongLong();
    // Pending results go in before the clean-up below, which would otherwise record their
    // allocations as interrupted. A refusal is recognised by the words "is running" in Rejoin's
    // message, so that text and this test belong together.
    if (!Rejoin(Pending))
        return FError.contains(QLatin1String("is running")) ? TJoin::Refused : TJoin::Failed;
    if (!InterruptInHand(Bench, INTERRUPTED_DETAIL, FInterrupted)) return TJoin::Failed;
    return TJoin::Joined;
}

// Takes the bench's name for this connection, then writes what the bench kept, in the given order,
// up to the first failure. The lock comes first so that two processes under one name cannot both
// write.
bool TRunStore::Rejoin(const std::vector<TDbRow>& Pending) {
    bool Held = false;
    if (!LockBench(FBenchId, Held)) return false;
    if (!Held) {
        FError = QStringLiteral(
                     "the bench \"%1\" is running on the run already (another process holds "
                     "its name); give this one another --bench")
                     .arg(FBench);
        return false;
    }
    for (const TDbRow& Row : Pending) {
        bool Written = false;
        switch (Row.Kind) {
            case TDbRow::TKind::Row:
                Written = Record(Row);
                break;
            case TDbRow::TKind::InHand:
                Written =
                    Row.Index && NoteInHand(*Row.Index, Row.Port, Row.HeldNetId, Row.HeldNodeId);
                break;
            case TDbRow::TKind::EndAlone:
                Written = Row.Index && Settle(*Row.Index, Row.End);
                break;
        }
        if (!Written) return false;
    }
    return true;
}

// Ends everything the bench still has in hand, in one transaction. An allocation with an in_hand
// note may have been written to a module, so it gets an "interrupted" row and is spent; one
// without a note goes back to the pool. Both callers hold the bench's lock first: without it, the
// work of a running bench would be ended under its hands.
bool TRunStore::InterruptInHand(const QString& Bench, const QString& Detail, int& Count) {
    Count = 0;
    if (!FSession.Begin()) return Fail();
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("SELECT h.idx, h.port, h.held_net_id, h.held_node_id, a.node_id, "
                       "a.plan_row FROM pelliwend.in_hand h JOIN pelliwend.allocations a "
                       "USING (run_id, idx) WHERE h.run_id = ? AND h.bench = ? "
                       "ORDER BY h.idx FOR UPDATE"),
        {FRunId, Bench});
    if (!Query) return Fail();
    std::vector<TDbRow> Rows;
    while (Query->next()) {
        TDbRow Row;
        Row.Index = Query->value(0).toInt();
        Row.Port = Query->value(1).toString();
        Row.HeldNetId = Query->value(2).toString();
        Row.HeldNodeId = Query->value(3).toString();
        Row.NodeId = NodeIdText(quint16(Query->value(4).toInt()));
        Row.PlanRow = Query->value(5).toInt();
        // This word is not among those FAILED leaves out, so an interrupted module counts as
        // failed.
        Row.Outcome = QStringLiteral("interrupted");
        Row.Detail = Detail;
        Row.Time = QDateTime::currentDateTime();
        // Spent and not given back: a module may already carry this node id, and a second one must
        // not get it.
        Row.End = TAllocationEnd::Spent;
        Rows.push_back(Row);
    }
    for (const TDbRow& Row : Rows) {
        if (!WriteRow(Row)) {
            FSession.Rollback();
            return false;
        }
    }
    // Taken, but nothing was sent: back to the pool.
    if (!FSession.Exec(QStringLiteral("UPDATE pelliwend.allocations a SET state = 'given back', "
                                      "changed_at = now() WHERE run_id = ? AND bench = ? AND "
                                      "state = 'in hand' AND NOT EXISTS (SELECT 1 FROM "
                                      "pelliwend.in_hand h WHERE h.run_id = a.run_id AND "
                                      "h.idx = a.idx)"),
                       {FRunId, Bench}) ||
        !FSession.Commit())
        return Fail();
    // Set after the commit, so a failure reports 0. It counts the interrupted modules, not the
    // allocations that were given back.
    Count = int(Rows.size());
    return true;
}

// Reserves the lowest index given back or, if there is none, the one after the highest used.
// Exhausted means enough modules are programmed; AllInHand means nothing can be given now, though
// that can change when another bench gives an allocation back. Taken holds a reservation only when
// the result is Given.
TRunStore::TTake TRunStore::Take(TDbAllocation& Taken) {
    if (!FSession.Begin()) return Fail(), TTake::Failed;
    // The take is not waited for on disk: should the server lose it, the note that comes before
    // the write (synced, and syncing what came before it) finds the allocation not this bench's,
    // and nothing is sent.
    if (!FSession.Exec(QStringLiteral("SET LOCAL synchronous_commit TO OFF")))
        return Fail(), TTake::Failed;
    // The lock that makes benches take one after another.
    if (!FSession.Exec(QStringLiteral("SELECT 1 FROM pelliwend.runs WHERE id = ? FOR UPDATE"),
                       {FRunId}))
        return Fail(), TTake::Failed;
    // With indexes 0 to 4 in the table and 2 given back, the minimum is 2 and the last column 5,
    // so 2 is reused. With none given back the minimum is NULL and 5 is next; an empty table
    // starts at 0.
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("SELECT count(*) FILTER (WHERE state = 'programmed'), "
                       "count(*) FILTER (WHERE state = 'in hand'), "
                       "min(idx) FILTER (WHERE state = 'given back'), "
                       "coalesce(max(idx) + 1, 0) FROM pelliwend.allocations WHERE run_id = ?"),
        {FRunId});
    if (!Query || !Query->next()) return Fail(), TTake::Failed;
    const int Done = Query->value(0).toInt();
    const int InHand = Query->value(1).toInt();
    const bool Reuse = !Query->value(2).isNull();
    const int Index = Reuse ? Query->value(2).toInt() : Query->value(3).toInt();
    // Leaves without a reservation; the rollback also releases the run's lock for the next bench.
    const auto End = [&](TTake Result) {
        FSession.Rollback();
        return Result;
    };
    // Spent allocations do not count as done: with a count of 9 and one spent, the run goes on to
    // a tenth index. This test precedes the next one so that a finished run is reported as
    // Exhausted.
    if ((FCount && Done >= *FCount) || Done >= FAvailable) return End(TTake::Exhausted);
    // With a count of 9, 7 programmed and 2 in hand, another take could end in 10 modules, so it
    // is held back until one of the two fails or is given back.
    if (FCount && Done + InHand >= *FCount) return End(TTake::AllInHand);
    if (!Reuse && Index >= FAvailable) return End(TTake::AllInHand);
    Taken = At(Index);
    // A reused index already has its row, with node id and plan row, so only state and bench
    // change; a new index needs a row of its own.
    QSqlQuery* Marked =
        Reuse
            ? FSession.Exec(QStringLiteral("UPDATE pelliwend.allocations SET state = 'in hand', "
                                           "bench = ?, changed_at = now() "
                                           "WHERE run_id = ? AND idx = ? AND state = 'given back'"),
                            {FBench, FRunId, Index})
            : FSession.Exec(QStringLiteral("INSERT INTO pelliwend.allocations "
                                           "(run_id, idx, node_id, plan_row, state, bench) "
                                           "VALUES (?, ?, ?, ?, 'in hand', ?)"),
                            {FRunId, Index, int(Taken.NodeId), Nullable(Taken.PlanRow), FBench});
    if (!Marked) return Fail(), TTake::Failed;
    // The run's lock keeps every other bench out meanwhile; without it this would be the place
    // where two benches took one allocation.
    if (Marked->numRowsAffected() != 1) {
        FSession.Rollback();
        FError =
            QStringLiteral("allocation %1 was taken by another bench at the same time").arg(Index);
        return TTake::Failed;
    }
    if (!FSession.Commit()) return Fail(), TTake::Failed;
    return TTake::Given;
}

// Must succeed before the module is written, because InterruptInHand takes a missing note as proof
// that nothing was sent. The insert selects from the allocation itself, so it adds a note only
// while that allocation is in hand by this bench.
bool TRunStore::NoteInHand(int Index, const QString& Port, const QString& HeldNetId,
                           const QString& HeldNodeId) {
    // ON CONFLICT: noted before, and kept by the bench while the database was away.
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("INSERT INTO pelliwend.in_hand "
                       "(run_id, idx, bench, port, held_net_id, held_node_id) "
                       "SELECT run_id, idx, bench, ?, ?, ? FROM pelliwend.allocations "
                       "WHERE run_id = ? AND idx = ? AND state = 'in hand' "
                       "AND bench = ? ON CONFLICT DO NOTHING"),
        {Text(Port), Text(HeldNetId), Text(HeldNodeId), FRunId, Index, FBench});
    if (!Query) return Fail();
    if (Query->numRowsAffected() == 1) return true;
    // No row inserted has two possible causes: the note was there already, which is fine, or the
    // allocation is not this bench's. This query tells them apart.
    Query = FSession.Exec(QStringLiteral("SELECT 1 FROM pelliwend.in_hand "
                                         "WHERE run_id = ? AND idx = ? AND bench = ?"),
                          {FRunId, Index, FBench});
    if (!Query) return Fail();
    if (Query->next()) return true;
    // The allocation is not this bench's (a take lost with the server): nothing may be sent.
    FError = QStringLiteral("allocation %1 is not in hand by the bench %2").arg(Index).arg(FBench);
    return false;
}

// Stores a module's row, ends its allocation and removes the in_hand note. It neither begins nor
// rolls back a transaction: the caller must have one open and undo it on false, or a row could
// stay without its allocation's end.
bool TRunStore::WriteRow(const TDbRow& Row) {
    // The key makes a repeat harmless: sent again after a lost answer, the same key inserts
    // nothing. A row without a key gets a new one on each call, so repeating it would add a second
    // row.
    const QString Key =
        Row.Key.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : Row.Key;
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("INSERT INTO pelliwend.modules (run_id, row_key, bench, port, time, model, "
                       "version, node_id, plan_row, outcome, detail, held_net_id, held_node_id, "
                       "idx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (row_key) DO NOTHING RETURNING id"),
        {FRunId, Key, FBench, Text(Row.Port), Row.Time, Text(Row.Model), Text(Row.Version),
         Text(Row.NodeId), Nullable(Row.PlanRow), Text(Row.Outcome), Text(Row.Detail),
         Text(Row.HeldNetId), Text(Row.HeldNodeId),
         Row.Index ? QVariant(*Row.Index) : QVariant(QMetaType(QMetaType::Int))});
    if (!Query) {
        FError = FSession.Error();
        return false;
    }
    if (!Query->next()) return true;  // written before: its allocation went with it
    if (!Row.Index) return true;
    Query = FSession.Exec(
        QStringLiteral("UPDATE pelliwend.allocations SET state = ?, changed_at = now() "
                       "WHERE run_id = ? AND idx = ? AND state = 'in hand'"),
        {AllocationEndWord(Row.End), FRunId, *Row.Index});
    if (!Query) {
        FError = FSession.Error();
        return false;
    }
    // No row changed means the allocation was ended elsewhere, for example by ReleaseBench while
    // this bench was away. The caller's rollback then takes the module's row out again.
    if (Query->numRowsAffected() != 1) {
        FError = QStringLiteral("the allocation of node id %1 is no longer in hand by this bench")
                     .arg(Row.NodeId);
        return false;
    }
    if (FSession.Exec(QStringLiteral("DELETE FROM pelliwend.in_hand WHERE run_id = ? AND idx = ?"),
                      {FRunId, *Row.Index}))
        return true;
    FError = FSession.Error();
    return false;
}

bool TRunStore::Record(const TDbRow& Row) {
    if (!FSession.Begin()) return Fail();
    if (!WriteRow(Row)) {
        FSession.Rollback();
        return false;
    }
    if (!FSession.Commit()) return Fail();
    return true;
}

// Ends an allocation without recording a module. Finding it no longer in hand is not an error, so
// the same end can be sent twice.
bool TRunStore::Settle(int Index, TAllocationEnd End) {
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("UPDATE pelliwend.allocations SET state = ?, changed_at = now() "
                       "WHERE run_id = ? AND idx = ? AND state = 'in hand'"),
        {AllocationEndWord(End), FRunId, Index});
    if (!Query || !FSession.Exec(QStringLiteral("DELETE FROM pelliwend.in_hand "
                                                "WHERE run_id = ? AND idx = ?"),
                                 {FRunId, Index}))
        return Fail();
    return true;
}

// Reads the run's state without taking its lock, so Next is a forecast: another bench may take
// that allocation first.
std::optional<TRunStore::TSnapshot> TRunStore::Snapshot() {
    TSnapshot S;
    // One view of the run: the ranges and the counts from the same moment.
    if (!FSession.Exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return Fail(), std::nullopt;
    // The programmed node ids as ranges, made by the server: a row a range, not a row an id.
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("SELECT min(node_id), max(node_id) FROM (SELECT node_id, node_id - "
                       "row_number() OVER (ORDER BY node_id) AS island FROM pelliwend.allocations "
                       "WHERE run_id = ? AND state = 'programmed') ids GROUP BY island ORDER BY 1"),
        {FRunId});
    if (!Query) return Fail(), std::nullopt;
    QStringList Ranges;
    while (Query->next()) {
        // Each row is one unbroken stretch, since an id minus its place in the order stays the
        // same while ids are consecutive. Ids 0100, 0101, 0102 and 0105 have places 1 to 4, which
        // gives 00FF three times and then 0101: "0100-0102, 0105".
        const quint16 First = quint16(Query->value(0).toInt()),
                      Last = quint16(Query->value(1).toInt());
        Ranges << (First == Last
                       ? NodeIdText(First)
                       : QStringLiteral("%1-%2").arg(NodeIdText(First), NodeIdText(Last)));
    }
    S.ProgrammedRanges = Ranges.join(QStringLiteral(", "));
    Query = FSession.Exec(
        QStringLiteral("SELECT count(*) FILTER (WHERE state = 'in hand'), "
                       "min(idx) FILTER (WHERE state = 'given back'), coalesce(max(idx) + 1, 0), "
                       "count(*) FILTER (WHERE state = 'programmed'), "
                       "(SELECT count(*) FROM pelliwend.modules WHERE run_id = ? AND ") +
            FAILED + QStringLiteral(") FROM pelliwend.allocations WHERE run_id = ?"),
        {FRunId, FRunId});
    if (!Query || !Query->next()) return Fail(), std::nullopt;
    S.InHand = Query->value(0).toInt();
    // The same choice as in Take: the lowest index given back, else the one after the highest. The
    // two must stay alike, or the forecast would name the wrong module.
    const int Index = Query->value(1).isNull() ? Query->value(2).toInt() : Query->value(1).toInt();
    S.Programmed = Query->value(3).toInt();
    S.Failed = Query->value(4).toInt();
    S.Exhausted = (FCount && S.Programmed >= *FCount) || S.Programmed >= FAvailable;
    if (!S.Exhausted && Index < FAvailable) S.Next = At(Index);
    if (!FSession.Commit()) return Fail(), std::nullopt;
    return S;
}

// Two levels of optional keep two answers apart: an empty outer one means the query failed, an
// empty inner one that no programmed allocation has this node id.
std::optional<std::optional<TDbAllocation>> TRunStore::ProgrammedWith(quint16 NodeId) {
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("SELECT idx FROM pelliwend.allocations "
                       "WHERE run_id = ? AND state = 'programmed' AND node_id = ? LIMIT 1"),
        {FRunId, int(NodeId)});
    if (!Query) return Fail(), std::nullopt;
    // The inner type is spelled out because a bare std::nullopt would make the outer optional
    // empty and read as a failure.
    if (!Query->next()) return std::optional<TDbAllocation>();
    return std::optional<TDbAllocation>(At(Query->value(0).toInt()));
}

std::optional<QStringList> TRunStore::Runs() {
    if (!Prepare()) return std::nullopt;
    QSqlQuery* Query = FSession.Exec(QStringLiteral("SELECT name FROM pelliwend.runs ORDER BY id"));
    if (!Query) {
        Fail();
        return std::nullopt;
    }
    QStringList Names;
    while (Query->next()) Names << Query->value(0).toString();
    return Names;
}

// Needs no Join: the run is loaded by name and no bench lock is taken. Tallies come from the
// modules table, while Next and the modules in hand come from the allocations. The statements run
// one by one, so a run at work can move on between them.
std::optional<TRunReport> TRunStore::Report(const QString& Name) {
    if (!Prepare() || !RunIdOf(Name)) return std::nullopt;
    TRunReport Report;
    Report.Name = Name;
    Report.Settings = FSettings;
    QSqlQuery* Query =
        FSession.Exec(QStringLiteral("SELECT bench, port, outcome, node_id FROM pelliwend.modules "
                                     "WHERE run_id = ? ORDER BY bench, port, id"),
                      {FRunId});
    if (!Query) {
        Fail();
        return std::nullopt;
    }
    // Keyed by bench and port, so the stations come out in that order. A station whose modules
    // were all refused still gets an entry, with zero counts.
    std::map<std::pair<QString, QString>, std::pair<TStationTally, std::set<int>>> Stations;
    std::set<int> All;
    while (Query->next()) {
        const QString Bench = Query->value(0).toString(), Port = Query->value(1).toString();
        const QString Outcome = Query->value(2).toString();
        auto& [Tally, Ids] = Stations[{Bench, Port}];
        Tally.Bench = Bench;
        Tally.Port = Port;
        if (Outcome == QLatin1String("ok")) {
            ++Tally.Programmed;
            ++Report.Programmed;
            // The modules table keeps node ids as hex text, unlike the allocations, where they are
            // numbers.
            const int Id = int(Query->value(3).toString().toUInt(nullptr, 16));
            Ids.insert(Id);
            All.insert(Id);
        } else if (Outcome != QLatin1String("already programmed") &&
                   Outcome != QLatin1String("refused")) {
            ++Tally.Failed;
            ++Report.Failed;
        }
    }
    for (auto& [Key, Value] : Stations) {
        Value.first.NodeIds = Ranges(Value.second);
        Report.Stations.push_back(Value.first);
    }
    Report.NodeIds = Ranges(All);
    Query = FSession.Exec(
        QStringLiteral("SELECT count(*) FILTER (WHERE state = 'programmed'), "
                       "min(idx) FILTER (WHERE state = 'given back'), "
                       "coalesce(max(idx) + 1, 0) FROM pelliwend.allocations WHERE run_id = ?"),
        {FRunId});
    if (!Query || !Query->next()) {
        Fail();
        return std::nullopt;
    }
    const int Done = Query->value(0).toInt();
    const int Index = Query->value(1).isNull() ? Query->value(2).toInt() : Query->value(1).toInt();
    if (!(FCount && Done >= *FCount) && Index < FAvailable) Report.Next = At(Index);
    Query = FSession.Exec(
        QStringLiteral("SELECT h.bench, h.port, a.node_id, a.plan_row, h.since "
                       "FROM pelliwend.in_hand h JOIN pelliwend.allocations a USING (run_id, idx) "
                       "WHERE h.run_id = ? ORDER BY h.bench, h.since"),
        {FRunId});
    if (!Query) {
        Fail();
        return std::nullopt;
    }
    // Lists allocations with an in_hand note; one that was taken but not yet noted does not
    // appear.
    while (Query->next())
        Report.InHand.push_back({Query->value(0).toString(), Query->value(1).toString(),
                                 NodeIdText(quint16(Query->value(2).toInt())),
                                 Query->value(3).toInt(), Query->value(4).toDateTime()});
    return Report;
}

// Gives the run's module rows in the order they were stored. Index, Key and End are not read and
// keep their defaults, so these rows are for showing or exporting, not for passing back to Record.
std::optional<std::vector<TDbRow>> TRunStore::Rows(const QString& Name) {
    if (!Prepare() || !RunIdOf(Name)) return std::nullopt;
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("SELECT bench, port, time, model, version, node_id, plan_row, outcome, "
                       "detail, held_net_id, held_node_id FROM pelliwend.modules "
                       "WHERE run_id = ? ORDER BY id"),
        {FRunId});
    if (!Query) {
        Fail();
        return std::nullopt;
    }
    std::vector<TDbRow> Rows;
    while (Query->next()) {
        TDbRow Row;
        Row.Port = Query->value(1).toString();
        Row.Time = Query->value(2).toDateTime();
        Row.Model = Query->value(3).toString();
        Row.Version = Query->value(4).toString();
        Row.NodeId = Query->value(5).toString();
        Row.PlanRow = Query->value(6).toInt();
        Row.Outcome = Query->value(7).toString();
        Row.Detail = Query->value(8).toString();
        Row.HeldNetId = Query->value(9).toString();
        Row.HeldNodeId = Query->value(10).toString();
        Row.Bench = Query->value(0).toString();
        Rows.push_back(Row);
    }
    return Rows;
}

// Clears up after a bench that ended and will not rejoin by itself. Getting its lock shows that no
// open session holds the name. The result is the number of modules recorded as interrupted; 0 is a
// success, and nullopt a failure or a refusal.
std::optional<int> TRunStore::ReleaseBench(const QString& Name, const QString& Bench) {
    if (!Prepare() || !RunIdOf(Name)) return std::nullopt;
    QSqlQuery* Query = FSession.Exec(
        QStringLiteral("SELECT id FROM pelliwend.benches WHERE run_id = ? AND name = ?"),
        {FRunId, Bench});
    if (!Query) {
        Fail();
        return std::nullopt;
    }
    if (!Query->next()) {
        FError = QStringLiteral("no bench \"%1\" has joined the run \"%2\"").arg(Bench, Name);
        return std::nullopt;
    }
    const qint64 BenchId = Query->value(0).toLongLong();
    bool Held = false;
    if (!LockBench(BenchId, Held)) return std::nullopt;
    if (!Held) {
        FError = QStringLiteral(
                     "the bench \"%1\" is connected to the run now; it records its own modules")
                     .arg(Bench);
        return std::nullopt;
    }
    // WriteRow stores FBench as the row's bench, so it must name the released bench before the
    // clean-up runs.
    FBench = Bench;
    int Count = 0;
    const bool Done = InterruptInHand(
        Bench,
        QStringLiteral("released by pelliwend-cli run --release-bench: the bench ended with this "
                       "module in hand; its write may have been sent: set that module aside"),
        Count);
    // Unlocked whether or not the clean-up worked, so the bench can join again while this session
    // stays open; Done is looked at afterwards for that reason.
    FSession.Exec(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), {BENCH_LOCK, int(BenchId)});
    if (!Done) return std::nullopt;
    return Count;
}
