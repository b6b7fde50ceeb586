// The run's tables against a real server: the settings stored once and compared, allocations
// taken by several benches at once, each with its own connection, and the rules of what may be
// given again; the bench's lock on its name, a dead bench's modules in hand, and the connection's
// own failures (no server, no password).
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "DbSchema.h"
#include "DbTestSupport.h"
#include "RunStorage.h"

namespace {

const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";

TDbRow RowFor(const TDbAllocation& A, const QString& Outcome, TAllocationEnd End) {
    TDbRow Row;
    Row.Port = QStringLiteral("COM1");
    Row.Model = QStringLiteral("PW433");
    Row.Version = QStringLiteral("1.0");
    Row.NodeId = NodeIdText(A.NodeId);
    Row.PlanRow = A.PlanRow;
    Row.Outcome = Outcome;
    Row.HeldNetId = QStringLiteral("00000000");
    Row.HeldNodeId = QStringLiteral("0000");
    Row.Time = QDateTime::currentDateTime();
    Row.Index = A.Index;
    Row.End = End;
    return Row;
}

}  // namespace

TEST(DbAddress, ConnectionsAreReadByLibpqAndPasswordsRefused) {
    struct Case {
        QString Given;
        bool Taken;
        QString InOptions;  // or in the error
    };
    const std::vector<Case> Cases{
        {"host=db.factory port=5433 dbname=production", true, "host='db.factory'"},
        {"postgresql://bench@127.0.0.1:5433/production", true, "user='bench'"},
        {"factory", true, "service='factory'"},
        {"host='it''s' dbname=x", false, "not a connection"},
        {"host=a password=secret", false, "password file"},
        {"postgresql://bench:secret@127.0.0.1/production", false, "password file"},
        {"nonsense=1", false, "not a connection"},
        {"", false, "no connection"},
    };
    for (const Case& C : Cases) {
        const TDbAddressResult R = ParseDbAddress(C.Given);
        EXPECT_EQ(bool(R.Address), C.Taken)
            << C.Given.toStdString() << ": " << R.Error.toStdString();
        const QString Text = R.Address ? R.Address->Options : R.Error;
        EXPECT_TRUE(Text.contains(C.InOptions))
            << C.Given.toStdString() << ": " << Text.toStdString();
    }
    // Limits on waiting for a server that cannot be reached, unless the connection gives its own.
    EXPECT_TRUE(ParseDbAddress("host=a").Address->Options.contains("connect_timeout=5"));
    const QString Own = ParseDbAddress("host=a connect_timeout=30").Address->Options;
    EXPECT_TRUE(Own.contains("connect_timeout='30'") && !Own.contains("connect_timeout=5"))
        << Own.toStdString();
}

TEST(DbStore, TheFirstBenchStoresTheSettingsAndABenchWithOthersIsRefusedNamingTheDifference) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    QTemporaryDir Dir;
    Connected First(Server.OwnerConnection());
    ASSERT_EQ(
        First.Store->Join("line-1", "east", DefinitionOf(Settings(Dir, PROFILE, {"--count", "9"}))),
        TRunStore::TJoin::Joined)
        << First.Store->Error().toStdString();

    struct Case {
        QByteArray Profile;
        QStringList Extra;
        QString Named;  // in the refusal
    };
    const std::vector<Case> Cases{
        {R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 9})",
         {"--count", "9"},
         "channel is 7 in the run, 9 here"},
        {R"({"format_version": 1, "channel": 7})", {"--count", "9"}, "net_id"},
        {PROFILE, {"--count", "10"}, "--count is 9 in the run, 10 here"},
        {PROFILE, {"--count", "9", "--node-id", "0200"}, "--node-id is 0100 in the run, 0200 here"},
        {PROFILE, {}, "--count is 9 in the run, nothing here"},
    };
    for (const Case& C : Cases) {
        Connected Other(Server.OwnerConnection());
        EXPECT_EQ(
            Other.Store->Join("line-1", "west", DefinitionOf(Settings(Dir, C.Profile, C.Extra))),
            TRunStore::TJoin::Refused)
            << C.Named.toStdString();
        EXPECT_TRUE(Other.Store->Error().contains(C.Named)) << Other.Store->Error().toStdString();
    }
    // The same settings from another file, the fields in another order: joined.
    Connected Same(Server.OwnerConnection());
    EXPECT_EQ(
        Same.Store->Join("line-1", "west",
                         DefinitionOf(Settings(
                             Dir, R"({"channel": 7, "net_id": "0A1B2C3D", "format_version": 1})",
                             {"--count", "9"}))),
        TRunStore::TJoin::Joined)
        << Same.Store->Error().toStdString();
}

// Four benches take at once; each module is programmed, shown not to hold its id (given back), or
// may hold it (spent). No id is programmed twice, a spent one is never given again, and a given
// back one goes to whichever bench takes next.
TEST(DbStore, BenchesTakingAtOnceNeverShareAnIdAndNeverGetASpentOneAgain) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    QTemporaryDir Dir;
    constexpr int COUNT = 60;
    const TRunDefinition Definition =
        DefinitionOf(Settings(Dir, PROFILE, {"--count", QString::number(COUNT)}));
    {
        Connected Owner(Server.OwnerConnection());
        ASSERT_EQ(Owner.Store->Join("shared", "owner", Definition), TRunStore::TJoin::Joined);
    }
    qputenv("PGPASSFILE", Server.PassFile().toLocal8Bit());
    std::mutex Lock;
    std::vector<std::pair<int, TAllocationEnd>> Events;  // in the order the rows were committed
    std::map<int, int> GivenCount;
    std::vector<std::string> Problems;
    std::vector<std::thread> Benches;
    for (int B = 0; B < 4; ++B) {
        Benches.emplace_back([&, B] {
            Connected Bench(Server.BenchConnection());
            if (!Bench.Open) return;
            const QString Name = QStringLiteral("bench-%1").arg(B);
            if (Bench.Store->Join("shared", Name, Definition) != TRunStore::TJoin::Joined) {
                std::lock_guard<std::mutex> Locked(Lock);
                Problems.push_back(Bench.Store->Error().toStdString());
                return;
            }
            std::mt19937 Random(B);
            for (;;) {
                TDbAllocation A;
                const TRunStore::TTake Took = Bench.Store->Take(A);
                if (Took == TRunStore::TTake::Exhausted) return;
                if (Took == TRunStore::TTake::AllInHand) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                if (Took == TRunStore::TTake::Failed) {
                    std::lock_guard<std::mutex> Locked(Lock);
                    Problems.push_back(Bench.Store->Error().toStdString());
                    return;
                }
                const int Roll = int(Random() % 10);
                const TAllocationEnd End = Roll < 6   ? TAllocationEnd::Programmed
                                           : Roll < 8 ? TAllocationEnd::GivenBack
                                                      : TAllocationEnd::Spent;
                {
                    std::lock_guard<std::mutex> Locked(Lock);
                    ++GivenCount[A.Index];
                }
                const QString Outcome = End == TAllocationEnd::Programmed  ? "ok"
                                        : End == TAllocationEnd::GivenBack ? "failed"
                                                                           : "may hold";
                std::lock_guard<std::mutex> Locked(Lock);
                if (!Bench.Store->Record(RowFor(A, Outcome, End))) {
                    Problems.push_back(Bench.Store->Error().toStdString());
                    return;
                }
                Events.emplace_back(A.Index, End);
            }
        });
    }
    for (std::thread& T : Benches) T.join();
    qunsetenv("PGPASSFILE");
    ASSERT_TRUE(Problems.empty()) << Problems.front();

    std::set<int> Programmed, Spent, GivenBack;
    for (const auto& [Index, End] : Events) {
        EXPECT_FALSE(Programmed.count(Index)) << "programmed again: " << Index;
        EXPECT_FALSE(Spent.count(Index)) << "a spent id given again: " << Index;
        if (End == TAllocationEnd::Programmed) Programmed.insert(Index);
        if (End == TAllocationEnd::Spent) Spent.insert(Index);
        if (End == TAllocationEnd::GivenBack) GivenBack.insert(Index);
    }
    EXPECT_EQ(int(Programmed.size()), COUNT);
    int Reused = 0;
    for (const int Index : GivenBack) Reused += GivenCount[Index] > 1;
    EXPECT_GT(Reused, 0) << "an id given back was never taken up again";
    // The indexes given are the lowest free ones: none left out below the highest.
    const int Highest = *std::max_element(Programmed.begin(), Programmed.end());
    for (int i = 0; i <= Highest; ++i)
        EXPECT_TRUE(Programmed.count(i) || Spent.count(i) || GivenBack.count(i)) << i;
}

TEST(DbStore, TheDatabaseItselfRefusesToGiveASpentOrProgrammedIdAgain) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    QTemporaryDir Dir;
    Connected Bench(Server.OwnerConnection());
    ASSERT_EQ(Bench.Store->Join("rule", "east", DefinitionOf(Settings(Dir, PROFILE))),
              TRunStore::TJoin::Joined);
    TDbAllocation A, B;
    ASSERT_EQ(Bench.Store->Take(A), TRunStore::TTake::Given);
    ASSERT_TRUE(Bench.Store->Record(RowFor(A, "may hold", TAllocationEnd::Spent)));
    ASSERT_EQ(Bench.Store->Take(B), TRunStore::TTake::Given);
    ASSERT_TRUE(Bench.Store->Record(RowFor(B, "ok", TAllocationEnd::Programmed)));
    for (const char* State : {"in hand", "given back"}) {
        QString Output;
        EXPECT_FALSE(Server.Sql(
            QStringLiteral("UPDATE pelliwend.allocations SET state = '%1'").arg(State), &Output))
            << State;
        EXPECT_TRUE(Server.Problem().contains("cannot become")) << Server.Problem().toStdString();
    }
    EXPECT_FALSE(Server.Sql("DELETE FROM pelliwend.allocations"));
    // A second "ok" row with the same node id in the run.
    EXPECT_FALSE(Bench.Store->Record([&] {
        TDbRow Row = RowFor(B, "ok", TAllocationEnd::Programmed);
        Row.Index.reset();
        return Row;
    }()));
}

TEST(DbStore, ABenchNameIsOneProcessAndADeadBenchsModulesInHandAreSpent) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    QTemporaryDir Dir;
    const TRunDefinition Definition = DefinitionOf(Settings(Dir, PROFILE));
    auto East = std::make_unique<Connected>(Server.OwnerConnection());
    ASSERT_EQ(East->Store->Join("kill", "east", Definition), TRunStore::TJoin::Joined);
    TDbAllocation Held;
    ASSERT_EQ(East->Store->Take(Held), TRunStore::TTake::Given);
    ASSERT_TRUE(East->Store->NoteInHand(Held.Index, "COM3", "11223344", "0042"));

    Connected Twin(Server.OwnerConnection());
    EXPECT_EQ(Twin.Store->Join("kill", "east", Definition), TRunStore::TJoin::Refused);
    EXPECT_TRUE(Twin.Store->Error().contains("is running")) << Twin.Store->Error().toStdString();
    Connected Cli(Server.OwnerConnection());
    EXPECT_FALSE(Cli.Store->ReleaseBench("kill", "east"));
    EXPECT_TRUE(Cli.Store->Error().contains("connected")) << Cli.Store->Error().toStdString();
    const std::optional<TRunReport> Before = Cli.Store->Report("kill");
    ASSERT_TRUE(Before);
    ASSERT_EQ(Before->InHand.size(), 1u);
    EXPECT_EQ(Before->InHand[0].Bench, "east");
    EXPECT_EQ(Before->InHand[0].Port, "COM3");
    EXPECT_EQ(Before->InHand[0].NodeId, NodeIdText(Held.NodeId));

    East.reset();  // as a bench killed: its connection goes, its module stays in hand
    Connected Again(Server.OwnerConnection());
    ASSERT_EQ(Again.Store->Join("kill", "east", Definition), TRunStore::TJoin::Joined)
        << Again.Store->Error().toStdString();
    EXPECT_EQ(Again.Store->Interrupted(), 1);
    TDbAllocation Next;
    ASSERT_EQ(Again.Store->Take(Next), TRunStore::TTake::Given);
    EXPECT_NE(Next.NodeId, Held.NodeId) << "the interrupted module's id was given again";
    const std::optional<std::vector<TDbRow>> Rows = Again.Store->Rows("kill");
    ASSERT_TRUE(Rows);
    ASSERT_EQ(Rows->size(), 1u);
    EXPECT_EQ((*Rows)[0].Outcome, "interrupted");
    EXPECT_EQ((*Rows)[0].NodeId, NodeIdText(Held.NodeId));
    EXPECT_EQ((*Rows)[0].HeldNetId, "11223344");
}

TEST(DbStore, ReleasingADeadBenchRecordsItsModulesInHandAsInterrupted) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    QTemporaryDir Dir;
    const TRunDefinition Definition = DefinitionOf(Settings(Dir, PROFILE));
    {
        Connected Dead(Server.OwnerConnection());
        ASSERT_EQ(Dead.Store->Join("release", "dead", Definition), TRunStore::TJoin::Joined);
        // One module noted before its write, one taken with nothing sent yet.
        TDbAllocation Written, Taken;
        ASSERT_EQ(Dead.Store->Take(Written), TRunStore::TTake::Given);
        ASSERT_TRUE(Dead.Store->NoteInHand(Written.Index, "COM1", "00000000", "0000"));
        ASSERT_EQ(Dead.Store->Take(Taken), TRunStore::TTake::Given);
    }
    Connected Cli(Server.OwnerConnection());
    EXPECT_FALSE(Cli.Store->ReleaseBench("release", "nobody-of-this-name"));
    const std::optional<int> Released = Cli.Store->ReleaseBench("release", "dead");
    ASSERT_TRUE(Released) << Cli.Store->Error().toStdString();
    EXPECT_EQ(*Released, 1);
    const std::optional<TRunReport> After = Cli.Store->Report("release");
    ASSERT_TRUE(After);
    EXPECT_TRUE(After->InHand.empty());
    ASSERT_TRUE(After->Next);
    EXPECT_EQ(After->Next->NodeId, 0x0101) << "the noted id is spent, the one never sent is not";
    EXPECT_EQ(After->Failed, 1);
}

TEST(DbSession, NoServerAndNoPasswordAreToldWithTheServerAndLibpqsReason) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    {
        const QString Address =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=x connect_timeout=5").arg(Server.Port());
        ASSERT_TRUE(Server.Stop());
        TDbSession Session(*ParseDbAddress(Address).Address);
        EXPECT_FALSE(Session.Open());
        EXPECT_TRUE(
            Session.Error().contains(QStringLiteral("host 127.0.0.1, port %1").arg(Server.Port())))
            << Session.Error().toStdString();
        EXPECT_TRUE(Session.Error().contains("refused")) << Session.Error().toStdString();
        EXPECT_FALSE(Session.NeedsPassword());
        ASSERT_TRUE(Server.Start());
    }
    QTemporaryDir Dir;
    const QString Empty = Dir.filePath("empty.pgpass");
    QFile(Empty).open(QIODevice::WriteOnly);
    qputenv("PGPASSFILE", Empty.toLocal8Bit());
    TDbSession Session(*ParseDbAddress(Server.BenchConnection()).Address);
    EXPECT_FALSE(Session.Open());
    EXPECT_TRUE(Session.NeedsPassword()) << Session.Error().toStdString();
    qputenv("PGPASSFILE", Server.PassFile().toLocal8Bit());
    EXPECT_TRUE(Session.Open()) << Session.Error().toStdString();
    qunsetenv("PGPASSFILE");
}

// The run's storage as the stations see it, on two benches: what the stations settle decides what
// may be given again, in one transaction with the module's row.
TEST(DbStorage, AnIdThatMayBeHeldIsNeverGivenAgainAndOneNotHeldGoesToTheNextBench) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    QTemporaryDir Dir, Data;
    qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
    qputenv("PGPASSFILE", Server.PassFile().toLocal8Bit());
    {
        Connected Owner(Server.OwnerConnection());  // the tables, made by their owner
        ASSERT_TRUE(Owner.Store->Prepare()) << Owner.Store->Error().toStdString();
    }
    TRunSettings Run = Settings(Dir, PROFILE, {"--count", "4"});
    Run.Database = Server.BenchConnection();
    Run.RunName = QStringLiteral("settle");
    TRunSettings Other = Run;
    Run.BenchName = QStringLiteral("east");
    Other.BenchName = QStringLiteral("west");
    TRunStorageResult East = OpenRunStorage(Run);
    ASSERT_TRUE(East.Storage) << East.Error.toStdString();
    TRunStorageResult West = OpenRunStorage(Other);
    ASSERT_TRUE(West.Storage) << West.Error.toStdString();

    struct Case {
        TNodeAllocator::TSettle How;
        TModuleOutcome Outcome;
        bool GivenAgain;
    };
    const std::vector<Case> Cases{
        {TNodeAllocator::TSettle::MayHold, TModuleOutcome::MayHold, false},
        {TNodeAllocator::TSettle::NotHeld, TModuleOutcome::VerifyFailed, true},
        {TNodeAllocator::TSettle::Programmed, TModuleOutcome::Ok, false},
    };
    for (const Case& C : Cases) {
        TAllocation A;
        ASSERT_EQ(East.Storage->Allocator->Take(A), TNodeAllocator::TTake::Given);
        TRecordRow Row;
        Row.Port = QStringLiteral("COM1");
        Row.NodeId = NodeIdText(A.NodeId);
        Row.Outcome = C.Outcome;
        ASSERT_TRUE(East.Storage->Record->NoteInHand(0, Row, TModuleParams{}));
        ASSERT_TRUE(East.Storage->Allocator->Sent(A.Index));
        East.Storage->Allocator->Settle(A.Index, C.How);
        ASSERT_EQ(East.Storage->Record->Add(0, Row), TRunRecord::TAdded::Recorded)
            << East.Storage->Record->Error().toStdString();
        TAllocation Next;
        ASSERT_EQ(West.Storage->Allocator->Take(Next), TNodeAllocator::TTake::Given);
        EXPECT_EQ(Next.NodeId == A.NodeId, C.GivenAgain) << OutcomeWord(C.Outcome).toStdString();
        West.Storage->Allocator->Settle(Next.Index, TNodeAllocator::TSettle::NotHeld);
    }
    EXPECT_EQ(East.Storage->Allocator->ProgrammedCount(), 1);

    // A row the database refuses is not recorded, and its module is not counted programmed.
    ASSERT_TRUE(Server.Sql("REVOKE INSERT ON pelliwend.modules FROM bench"));
    TAllocation A;
    ASSERT_EQ(East.Storage->Allocator->Take(A), TNodeAllocator::TTake::Given);
    TRecordRow Row;
    Row.Port = QStringLiteral("COM1");
    Row.NodeId = NodeIdText(A.NodeId);
    Row.Outcome = TModuleOutcome::Ok;
    ASSERT_TRUE(East.Storage->Record->NoteInHand(0, Row, TModuleParams{}));
    East.Storage->Allocator->Settle(A.Index, TNodeAllocator::TSettle::Programmed);
    EXPECT_EQ(East.Storage->Record->Add(0, Row), TRunRecord::TAdded::Failed);
    EXPECT_TRUE(East.Storage->Record->Error().contains("permission denied"))
        << East.Storage->Record->Error().toStdString();
    EXPECT_EQ(East.Storage->Allocator->ProgrammedCount(), 1);
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("PGPASSFILE");
}

TEST(DbStore, TablesOfANewerProgramAreRefusedAndTheProgramsOwnAreMadeOnce) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    {
        Connected First(Server.OwnerConnection()), Second(Server.OwnerConnection());
        ASSERT_TRUE(First.Store->Prepare()) << First.Store->Error().toStdString();
        ASSERT_TRUE(Second.Store->Prepare()) << Second.Store->Error().toStdString();
    }
    QString Version;
    ASSERT_TRUE(
        Server.Sql("SELECT count(*), max(version) FROM pelliwend.schema_version", &Version));
    EXPECT_EQ(Version.trimmed(), QStringLiteral("1|%1").arg(DB_SCHEMA_VERSION));
    ASSERT_TRUE(Server.Sql("UPDATE pelliwend.schema_version SET version = 99"));
    Connected Old(Server.OwnerConnection());
    EXPECT_FALSE(Old.Store->Prepare());
    EXPECT_TRUE(Old.Store->Error().contains("of version 99, newer than this program knows"))
        << Old.Store->Error().toStdString();
}
