// Benches as the factory runs them: several pelliwend-cli batch processes on one run in a real
// server, each with its stations on simulated module lines; a bench killed and joined again; the
// server stopped and started again in the middle of a run; a server that is not there, and a bench
// with other settings.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QThread>
#include <map>
#include <set>

#include "CliRun.h"
#include "CsvText.h"
#include "DbTestSupport.h"
#include "SimProcess.h"
#include "protocol.h"

namespace {

const QByteArray BENCH_PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";
constexpr int RUN_MS = 40000;

// The ports, the private folders and the password file the benches are given.
struct Factory {
    Factory() {
        qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
        qputenv("PGPASSFILE", Server.PassFile().toLocal8Bit());
    }
    ~Factory() {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("PGPASSFILE");
    }
    PgServer Server;
    TempPorts Ports;
    QTemporaryDir Dir, Data;
    QString Profile = WriteFile(Dir.path(), "profile.json", BENCH_PROFILE);

    // The tables made by their owner, as the manual sets a server up; the benches have fewer rights.
    bool Prepare() {
        const CliResult Made = RunCli({"run", "--db", Server.OwnerConnection()});
        EXPECT_EQ(Made.Status, 0) << Made.Err.toStdString();
        return Made.Status == 0;
    }
    QStringList Bench(const QString& Name, const QList<int>& Ports, int Count,
                      const QString& Profile = {}) const {
        QStringList Arguments{"batch"};
        for (const int Port : Ports) Arguments << "--port" << QStringLiteral("COM%1").arg(Port);
        return Arguments + QStringList{"--from",    Profile.isEmpty() ? this->Profile : Profile,
                                       "--node-id", "0100",
                                       "--count",   QString::number(Count),
                                       "--db",      Server.BenchConnection(),
                                       "--run",     "line",
                                       "--bench",   Name};
    }
    std::vector<TDbRow> Rows() {
        Connected Owner(Server.OwnerConnection());
        const std::optional<std::vector<TDbRow>> Rows = Owner.Store->Rows("line");
        EXPECT_TRUE(Rows) << Owner.Store->Error().toStdString();
        return Rows.value_or(std::vector<TDbRow>());
    }
};

// Module after module on COM<Port>, each leaving after read, write, read back and identify.
QStringList Series(int Port, int Modules, const QStringList& More = {}) {
    QStringList Arguments{"--link", QStringLiteral("COM%1").arg(Port), "--leave-after", "4",
                          "--no-pace"};
    for (int m = 1; m < Modules; ++m)
        Arguments << "--next"
                  << "same";
    return Arguments + More;
}

QStringList WrittenIds(const QList<QByteArray>& Frames) {
    QStringList Ids;
    for (const QByteArray& Frame : Frames)
        if (Frame.startsWith(CMD_WRITE)) {
            const TModuleParams Block = ParamsFromBytes(Frame.mid(CMD_WRITE.size()));
            Ids << NodeIdText(NodeIdOf(Block));
        }
    return Ids;
}

int WritesSoFar(const std::vector<std::unique_ptr<SimProcess>>& Sims) {
    int Writes = 0;
    for (const auto& Sim : Sims) Writes += int(WrittenIds(Sim->Received()).size());
    return Writes;
}

// Every module that was written has one row, with the id its write carried, in the order of the
// port's modules; and no node id is programmed twice.
void ExpectOneRowAModule(const std::vector<TDbRow>& Rows, const QString& Bench, const QString& Port,
                         SimProcess& Sim) {
    QStringList Recorded;
    for (const TDbRow& Row : Rows)
        if (Row.Bench == Bench && Row.Port == Port && Row.Outcome != "interrupted")
            Recorded << Row.NodeId;
    QStringList Written;
    for (const QList<QByteArray>& Module : Sim.ReceivedByModule()) Written += WrittenIds(Module);
    EXPECT_EQ(Recorded, Written) << Bench.toStdString() << " " << Port.toStdString();
}

std::set<QString> ProgrammedOnce(const std::vector<TDbRow>& Rows) {
    std::set<QString> Ok;
    for (const TDbRow& Row : Rows) {
        if (Row.Outcome == "ok") {
            EXPECT_TRUE(Ok.insert(Row.NodeId).second)
                << "node id " << Row.NodeId.toStdString() << " programmed twice";
        }
    }
    return Ok;
}

std::set<QString> Ids(int First, int Count) {
    std::set<QString> All;
    for (int Id = First; Id < First + Count; ++Id) All.insert(NodeIdText(quint16(Id)));
    return All;
}

bool WaitFor(const std::function<bool()>& Done, int Milliseconds) {
    const QDeadlineTimer Deadline(Milliseconds);
    while (!Done()) {
        if (Deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

TEST(DbBenches, ThreeBenchesOfFourStationsGiveEveryNodeIdOnceAndTakeUpAFailedModulesId) {
    Factory F;
    REQUIRE_SERVER(F.Server);
    ASSERT_TRUE(F.Prepare());
    std::vector<std::unique_ptr<SimProcess>> Sims;
    for (int Port = 6; Port < 18; ++Port) {
        // Two modules that answer their write but keep what they held: read back, not held.
        QStringList More = Port == 7 || Port == 12 ? QStringList{"--ignore-writes"} : QStringList{};
        // A module whose name a spreadsheet would take for a formula.
        if (Port == 6)
            More << "--model"
                 << "=1+2";
        // And one whose name would end a statement written with it in the text.
        if (Port == 8)
            More << "--model"
                 << "x'); DROP TABLE pelliwend.modules; --";
        Sims.push_back(std::make_unique<SimProcess>(Series(Port, 3, More)));
        ASSERT_TRUE(Sims.back()->Started());
    }
    // Every module but the two failing ones: each bench, however late it starts, has its share.
    constexpr int COUNT = 34;
    std::vector<std::unique_ptr<CliProcess>> Benches;
    // The first bench keeps its own rows in a log of its own as well.
    const QString Log = F.Dir.filePath("bench-0.csv");
    for (int B = 0; B < 3; ++B)
        Benches.push_back(std::make_unique<CliProcess>(
            F.Bench(QStringLiteral("bench-%1").arg(B), {6 + 4 * B, 7 + 4 * B, 8 + 4 * B, 9 + 4 * B},
                    COUNT) +
            (B == 0 ? QStringList{"--log", Log} : QStringList{})));
    for (auto& Bench : Benches) {
        const CliResult Result = Bench->Finish(RUN_MS);
        ASSERT_TRUE(Result.Finished) << Result.Err.toStdString();
        EXPECT_TRUE(Result.Status == 0 || Result.Status == 1) << Result.Err.toStdString();
        // Each bench's summary tells the run's ids, all benches' together.
        EXPECT_TRUE(Result.Out.contains("node ids 0100-0121; 34 of 34 done"))
            << Result.Out.toStdString();
    }
    const std::vector<TDbRow> Rows = F.Rows();
    EXPECT_EQ(ProgrammedOnce(Rows), Ids(0x100, COUNT)) << "every node id once, none left out";
    int Strange = 0;
    for (const TDbRow& Row : Rows) Strange += Row.Model == "x'); DROP TABLE pelliwend.modules; --";
    EXPECT_EQ(Strange, 3) << "the module's name kept as it came, the table with it";
    int Failed = 0;
    for (const TDbRow& Row : Rows) {
        if (Row.Outcome == "ok") continue;
        ++Failed;
        EXPECT_EQ(Row.Outcome, "verify failed") << Row.Detail.toStdString();
    }
    EXPECT_EQ(Failed, 2);
    for (int Port = 6; Port < 18; ++Port)
        ExpectOneRowAModule(Rows, QStringLiteral("bench-%1").arg((Port - 6) / 4),
                            QStringLiteral("COM%1").arg(Port), *Sims[std::size_t(Port - 6)]);

    QStringList InDatabase, InLog;
    for (const TDbRow& Row : Rows)
        if (Row.Bench == "bench-0") InDatabase << Row.Port + " " + Row.NodeId + " " + Row.Outcome;
    const Csv::TParsed Local = Csv::Parse(QString::fromUtf8(ReadFile(Log)));
    for (std::size_t i = 1; i < Local.Rows.size(); ++i)
        InLog << Local.Rows[i].Fields[1] + " " + Local.Rows[i].Fields[4] + " " +
                     Local.Rows[i].Fields[6];
    // Each row goes to the log once the database has it: two stations' in either order.
    InLog.sort();
    InDatabase.sort();
    EXPECT_EQ(InLog, InDatabase) << "the bench's own log holds its rows";
    EXPECT_FALSE(InLog.isEmpty());

    // The run's rows as a log: every bench's.
    const QString Csv = F.Dir.filePath("run.csv");
    const CliResult Shown =
        RunCli({"run", "--db", F.Server.OwnerConnection(), "--run", "line", "--csv", Csv});
    ASSERT_EQ(Shown.Status, 0) << Shown.Err.toStdString();
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(ReadFile(Csv)));
    ASSERT_EQ(Parsed.Rows.size(), Rows.size() + 1);
    EXPECT_EQ(Parsed.Rows[0].Fields.join(','),
              "time,port,model,version,node_id,plan_row,outcome,detail,held_net_id,held_node_id");
    std::set<QString> Ports;
    for (std::size_t i = 1; i < Parsed.Rows.size(); ++i) {
        Ports.insert(Parsed.Rows[i].Fields[1]);
        if (Parsed.Rows[i].Fields[1] == "COM6") {
            EXPECT_EQ(Parsed.Rows[i].Fields[2], "'=1+2") << "a formula in the model's cell";
        }
    }
    EXPECT_EQ(Ports.size(), 12u) << "the rows of all three benches";
    EXPECT_TRUE(Shown.Out.contains(QStringLiteral("%1 programmed, 2 failed; node ids 0100-0121; "
                                                  "34 of 34 done; nothing more to give.")
                                       .arg(COUNT)))
        << Shown.Out.toStdString();
    for (const char* Station : {"bench-0 COM6: ", "bench-1 COM10: ", "bench-2 COM17: "})
        EXPECT_TRUE(Shown.Out.contains(Station)) << Shown.Out.toStdString();
}

TEST(DbBenches, ABenchKilledWithAModuleInHandRecordsItInterruptedWhenItJoinsAgain) {
    Factory F;
    REQUIRE_SERVER(F.Server);
    ASSERT_TRUE(F.Prepare());
    // The first module on COM6 stores its write at once and answers it 3 s later.
    auto Late = std::make_unique<SimProcess>(Series(6, 1, {"--late-ok", "3000"}));
    SimProcess Other(Series(7, 6));
    ASSERT_TRUE(Late->Started() && Other.Started());
    constexpr int COUNT = 6;
    QString Taken;
    {
        CliProcess Bench(F.Bench("east", {6, 7}, COUNT));
        ASSERT_TRUE(
            WaitFor([&] { return Late->LogLines().join('\n').contains("## late-ok"); }, 15000))
            << Bench.Err().toStdString();
        Bench.Signal(SIGKILL);
        Bench.Finish(5000);
        const QStringList Written = WrittenIds(Late->Received());
        ASSERT_EQ(Written.size(), 1);
        Taken = Written[0];
    }
    // The module taken off, another put on the port; the bench started again.
    Late.reset();
    SimProcess Next(Series(6, 6));
    ASSERT_TRUE(Next.Started());
    CliProcess Again(F.Bench("east", {6, 7}, COUNT));
    const CliResult Result = Again.Finish(RUN_MS);
    ASSERT_TRUE(Result.Finished) << Result.Err.toStdString();
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains("recorded as interrupted")) << Result.Err.toStdString();

    const std::vector<TDbRow> Rows = F.Rows();
    const std::set<QString> Ok = ProgrammedOnce(Rows);
    EXPECT_EQ(int(Ok.size()), COUNT);
    EXPECT_FALSE(Ok.count(Taken)) << "the interrupted module's id " << Taken.toStdString()
                                  << " went to another module";
    // COM7's module may have been in hand at the kill as well.
    QStringList Interrupted;
    for (const TDbRow& Row : Rows) {
        if (Row.Outcome != "interrupted") continue;
        Interrupted << Row.Port + " " + Row.NodeId;
        EXPECT_FALSE(Ok.count(Row.NodeId)) << Row.NodeId.toStdString() << " given again";
    }
    EXPECT_TRUE(Interrupted.contains("COM6 " + Taken)) << Interrupted.join(", ").toStdString();
    EXPECT_LE(Interrupted.size(), 2);
}

TEST(DbBenches, TheServerStoppedMidRunStopsNewModulesAndTheRunGoesOnWhenItIsBack) {
    Factory F;
    REQUIRE_SERVER(F.Server);
    ASSERT_TRUE(F.Prepare());
    std::vector<std::unique_ptr<SimProcess>> Sims;
    for (int Port = 6; Port < 10; ++Port) {
        Sims.push_back(std::make_unique<SimProcess>(Series(Port, 8)));
        ASSERT_TRUE(Sims.back()->Started());
    }
    constexpr int COUNT = 16;
    CliProcess Bench(F.Bench("east", {6, 7, 8, 9}, COUNT));
    ASSERT_TRUE(WaitFor([&] { return WritesSoFar(Sims) >= 4; }, 15000))
        << Bench.Err().toStdString();
    ASSERT_TRUE(F.Server.Stop()) << F.Server.Problem().toStdString();
    const int WritesAtStop = WritesSoFar(Sims);
    EXPECT_TRUE(Bench.WaitForOutput("no new module until the database is back", 10000))
        << Bench.Err().toStdString();
    QThread::msleep(1500);
    // Only the modules in hand when the server went were written (one a station).
    EXPECT_LE(WritesSoFar(Sims) - WritesAtStop, 4)
        << "modules programmed while the database was away";
    ASSERT_TRUE(F.Server.Start()) << F.Server.Problem().toStdString();
    const CliResult Result = Bench.Finish(RUN_MS);
    ASSERT_TRUE(Result.Finished) << Result.Err.toStdString();
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();

    const std::vector<TDbRow> Rows = F.Rows();
    EXPECT_EQ(ProgrammedOnce(Rows), Ids(0x100, COUNT));
    for (int Port = 6; Port < 10; ++Port)
        ExpectOneRowAModule(Rows, "east", QStringLiteral("COM%1").arg(Port),
                            *Sims[std::size_t(Port - 6)]);
}

TEST(DbBenches, NoServerAtTheStartAndABenchWithOtherSettingsSendNothing) {
    Factory F;
    REQUIRE_SERVER(F.Server);
    ASSERT_TRUE(F.Prepare());
    {
        SimProcess First(Series(6, 1));
        ASSERT_TRUE(First.Started());
        const CliResult Result = RunCli(F.Bench("east", {6}, 1), {}, RUN_MS);
        ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    }
    SimProcess Sim(Series(6, 1));
    ASSERT_TRUE(Sim.Started());
    const QString Other = WriteFile(F.Dir.path(), "other.json",
                                    R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 9})");
    const CliResult Refused = RunCli(F.Bench("west", {6}, 1, Other), {}, RUN_MS);
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_TRUE(Refused.Err.contains("channel is 7 in the run, 9 here"))
        << Refused.Err.toStdString();

    ASSERT_TRUE(F.Server.Stop());
    const CliResult Away = RunCli(F.Bench("west", {6}, 1), {}, RUN_MS);
    EXPECT_EQ(Away.Status, 1);
    EXPECT_TRUE(Away.Err.contains(QStringLiteral("cannot reach the database (user bench, database "
                                                 "pelliwend, host 127.0.0.1, port %1)")
                                      .arg(F.Server.Port())))
        << Away.Err.toStdString();
    EXPECT_TRUE(Away.Err.contains("Connection refused")) << Away.Err.toStdString();
    EXPECT_TRUE(Sim.Received().isEmpty()) << "something was sent";
}

// A row the database refuses (here: the bench's right to add rows taken away) is never told "ok":
// the module is programmed but unrecorded, and the run stops.
TEST(DbBenches, AModuleWhoseRowTheDatabaseRefusesIsNeverToldOk) {
    Factory F;
    REQUIRE_SERVER(F.Server);
    ASSERT_TRUE(F.Prepare());
    ASSERT_TRUE(F.Server.Sql("REVOKE INSERT ON pelliwend.modules FROM bench"))
        << F.Server.Problem().toStdString();
    SimProcess Sim(Series(6, 2));
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli(F.Bench("east", {6}, 2), {}, RUN_MS);
    ASSERT_TRUE(Result.Finished) << Result.Err.toStdString();
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(WrittenIds(Sim.Received()), QStringList{"0100"});
    for (const QString& Line : Lines(Result.Out))
        EXPECT_FALSE(Line.endsWith(" ok")) << "told ok without its row: " << Line.toStdString();
    EXPECT_TRUE(Result.Err.contains("permission denied")) << Result.Err.toStdString();
    EXPECT_TRUE(F.Rows().empty());
}
