// Which node id and plan row each module gets, at the ends of their ranges and across a resume:
// the whole range of node ids round to the one before the first, FFFF remembered by a resume, plan
// rows resumed as the log names them (the last one too), --count as large as the plan, one station
// for a port named twice; and the plan row named in the console's result and status lines. Each
// run is pelliwend-cli batch against simulated modules on port links.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <map>

#include "CliRun.h"
#include "CsvText.h"
#include "SimProcess.h"
#include "protocol.h"

namespace alloc_probe {

constexpr int RUN_MS = 30000;
const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D"})";

struct Bench : BatchFolder {
    Bench() : BatchFolder(PROFILE) {}
};

// Modules on COM<Port>, one after another: each leaves after read, write, read back and identify.
QStringList Modules(int Port, int Count, const QStringList& More = {}) {
    QStringList Arguments{"--no-pace", "--link", QStringLiteral("COM%1").arg(Port), "--leave-after",
                          "4"};
    for (int i = 1; i < Count; ++i)
        Arguments << "--next"
                  << "same";
    return Arguments + More;
}

// The blocks written to the modules, in order.
QList<TModuleParams> Written(SimProcess& Sim) {
    QList<TModuleParams> Blocks;
    for (const QByteArray& Frame : Sim.Received())
        if (Frame.startsWith(CMD_WRITE)) Blocks << ParamsFromBytes(Frame.mid(CMD_WRITE.size()));
    return Blocks;
}

QString NodeIdOfBlock(const TModuleParams& Block) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(Block.NodeID), 2).toHex().toUpper());
}

QStringList NodeIdsWritten(SimProcess& Sim) {
    QStringList Ids;
    for (const TModuleParams& Block : Written(Sim)) Ids << NodeIdOfBlock(Block);
    return Ids;
}

// The log's rows after its heading, as fields.
std::vector<QStringList> Rows(const QString& Log) {
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(ReadFile(Log)));
    EXPECT_TRUE(Parsed.Error.isEmpty()) << Parsed.Error.toStdString();
    std::vector<QStringList> Result;
    for (std::size_t i = 1; i < Parsed.Rows.size(); ++i) Result.push_back(Parsed.Rows[i].Fields);
    return Result;
}

// A log as the program writes it, of a run that recorded these modules: the heading and first row
// of Log, that row copied once for each of Changes with the named fields set as given.
QByteArray LogWith(const QString& Log, const std::vector<std::map<QString, QString>>& Changes) {
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(ReadFile(Log)));
    EXPECT_GE(Parsed.Rows.size(), 2u);
    if (Parsed.Rows.size() < 2) return {};
    const QStringList Heading = Parsed.Rows[0].Fields;
    QByteArray Text = Csv::Row(Heading).toUtf8() + '\n';
    for (const std::map<QString, QString>& Change : Changes) {
        QStringList Fields = Parsed.Rows[1].Fields;
        for (const auto& [Name, Value] : Change) {
            EXPECT_TRUE(Heading.contains(Name)) << Name.toStdString();
            if (Heading.contains(Name)) Fields[Heading.indexOf(Name)] = Value;
        }
        Text += Csv::Row(Fields).toUtf8() + '\n';
    }
    return Text;
}

QString Hex4(int Id) { return QStringLiteral("%1").arg(Id, 4, 16, QLatin1Char('0')).toUpper(); }

}  // namespace alloc_probe

// FFFE and FFFF, programmed and logged: the resume gives 0000 next, never FFFF again.
TEST(CliAllocationProbe, AResumeRemembersFfffAndGoesOnAtZero) {
    using namespace alloc_probe;
    Bench B;
    {
        SimProcess Sim(Modules(6, 2));
        ASSERT_TRUE(Sim.Started());
        const CliResult First = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--node-id",
                                        "FFFE", "--count", "2", "--log", B.Log},
                                       {}, RUN_MS);
        ASSERT_TRUE(First.Finished);
        ASSERT_EQ(First.Status, 0) << First.Err.toStdString();
        EXPECT_EQ(NodeIdsWritten(Sim), (QStringList{"FFFE", "FFFF"}));
    }
    SimProcess Sim(Modules(6, 1));
    ASSERT_TRUE(Sim.Started());
    const CliResult Resumed = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--node-id",
                                      "FFFE", "--count", "3", "--log", B.Log, "--resume"},
                                     {}, RUN_MS);
    ASSERT_TRUE(Resumed.Finished);
    EXPECT_EQ(Resumed.Status, 0) << Resumed.Err.toStdString();
    EXPECT_EQ(NodeIdsWritten(Sim), QStringList{"0000"});
}

// Every node id of the range is given, the one before the first included (the range wraps after
// FFFF): a log with all the others programmed leaves exactly that one, and then the run has
// given every id and ends by itself.
TEST(CliAllocationProbe, TheLastIdOfTheWholeRangeIsGivenAndThenTheRunEnds) {
    using namespace alloc_probe;
    Bench B;
    {
        SimProcess Sim(Modules(6, 1));
        ASSERT_TRUE(Sim.Started());
        const CliResult First = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--node-id",
                                        "0001", "--count", "1", "--log", B.Log},
                                       {}, RUN_MS);
        ASSERT_TRUE(First.Finished);
        ASSERT_EQ(First.Status, 0) << First.Err.toStdString();
    }
    std::vector<std::map<QString, QString>> AllButOne;
    for (int Id = 1; Id <= 0xFFFF; ++Id) AllButOne.push_back({{"node_id", Hex4(Id)}});
    const QByteArray Log = LogWith(B.Log, AllButOne);
    ASSERT_FALSE(Log.isEmpty());
    WriteFile(B.Dir.path(), "modules.csv", Log);

    SimProcess Sim(Modules(6, 2));
    ASSERT_TRUE(Sim.Started());
    const CliResult Resumed = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--node-id",
                                      "0001", "--log", B.Log, "--resume"},
                                     {}, RUN_MS);
    ASSERT_TRUE(Resumed.Finished) << "the run did not end once every id was given";
    EXPECT_EQ(Resumed.Status, 0) << Resumed.Err.toStdString();
    EXPECT_EQ(NodeIdsWritten(Sim), QStringList{"0000"});
}

// A plan's rows across a resume: the rows the log shows programmed are skipped, each exactly (not
// its neighbour), the plan's last row too; the modules get the rows left in order, and the run
// ends once every row is programmed.
TEST(CliAllocationProbe, AResumeSkipsExactlyThePlanRowsTheLogShowsProgrammed) {
    using namespace alloc_probe;
    struct Case {
        const char* What;
        std::vector<int> LoggedRows;
        std::vector<int> ExpectedChannels;  // of the modules programmed in the resumed run
    };
    const std::vector<Case> Cases = {
        {"the first row logged", {1}, {12, 13}},
        {"the first and the last row logged", {1, 3}, {12}},
        {"the last row logged", {3}, {11, 12}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Bench B;
        const QString Plan = WriteFile(B.Dir.path(), "plan.csv", "channel\n11\n12\n13\n");
        {
            SimProcess Sim(Modules(6, 1));
            ASSERT_TRUE(Sim.Started());
            CliProcess First({"batch", "--port", "COM6", "--from", B.Profile, "--plan", Plan,
                              "--node-id", "0100", "--log", B.Log});
            ASSERT_TRUE(First.WaitForOutput("COM6  0100", 10000)) << First.Err().toStdString();
            First.Interrupt();
            First.Finish(10000);
        }
        std::vector<std::map<QString, QString>> Logged;
        for (const int Row : C.LoggedRows)
            Logged.push_back({{"plan_row", QString::number(Row)}, {"node_id", Hex4(0xFF + Row)}});
        const QByteArray Log = LogWith(B.Log, Logged);
        ASSERT_FALSE(Log.isEmpty());
        WriteFile(B.Dir.path(), "modules.csv", Log);

        SimProcess Sim(Modules(6, 3));
        ASSERT_TRUE(Sim.Started());
        const CliResult Resumed = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--plan",
                                          Plan, "--node-id", "0100", "--log", B.Log, "--resume"},
                                         {}, RUN_MS);
        ASSERT_TRUE(Resumed.Finished);
        EXPECT_EQ(Resumed.Status, 0) << Resumed.Err.toStdString();
        std::vector<int> Channels;
        for (const TModuleParams& Block : Written(Sim)) Channels.push_back(Block.Channel);
        EXPECT_EQ(Channels, C.ExpectedChannels);
    }
}

// --count may be as large as the plan has rows: every row is programmed. One more is refused.
TEST(CliAllocationProbe, CountAsLargeAsThePlanProgramsEveryRow) {
    using namespace alloc_probe;
    Bench B;
    const QString Plan = WriteFile(B.Dir.path(), "plan.csv", "channel\n21\n22\n");
    const CliResult TooMany = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--plan",
                                      Plan, "--node-id", "0200", "--count", "3"});
    EXPECT_EQ(TooMany.Status, 2) << TooMany.Err.toStdString();

    SimProcess Sim(Modules(6, 2));
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--plan", Plan,
                                     "--node-id", "0200", "--count", "2", "--log", B.Log},
                                    {}, RUN_MS);
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    std::vector<int> Channels;
    for (const TModuleParams& Block : Written(Sim)) Channels.push_back(Block.Channel);
    EXPECT_EQ(Channels, (std::vector<int>{21, 22}));
}

// A port named twice, in the same letters or not, is one station: one line of its own in the
// summary, its modules programmed one after another, and no second station finding the port in
// use.
TEST(CliAllocationProbe, APortNamedTwiceIsOneStation) {
    using namespace alloc_probe;
    for (const char* Second : {"COM6", "com6"}) {
        SCOPED_TRACE(Second);
        Bench B;
        SimProcess Sim(Modules(6, 2));
        ASSERT_TRUE(Sim.Started());
        const CliResult Result =
            RunCli({"batch", "--port", "COM6", "--port", Second, "--from", B.Profile, "--node-id",
                    "0300", "--count", "2", "--log", B.Log},
                   {}, RUN_MS);
        ASSERT_TRUE(Result.Finished);
        EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
        EXPECT_EQ(Result.Out.count("COM6: 2 programmed (0300-0301)"), 1)
            << Result.Out.toStdString();
        EXPECT_EQ(Result.Out.count("COM6:"), 1) << Result.Out.toStdString();
        EXPECT_FALSE(Result.Err.contains("in use")) << Result.Err.toStdString();
        EXPECT_EQ(NodeIdsWritten(Sim), (QStringList{"0300", "0301"}));
    }
}

// With a plan, the console names each module's plan row in its result line, and the row that
// comes next in the line that waits for a module.
TEST(CliAllocationProbe, TheConsoleNamesThePlanRows) {
    using namespace alloc_probe;
    Bench B;
    const QString Plan = WriteFile(B.Dir.path(), "plan.csv", "node_id,channel\n0A01,31\n0A02,32\n");
    SimProcess Sim(Modules(6, 2, {"--gap", "300"}));
    ASSERT_TRUE(Sim.Started());
    const CliResult Result =
        RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--plan", Plan, "--log", B.Log}, {},
               RUN_MS);
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    const QStringList Out = Lines(Result.Out);
    ASSERT_GE(Out.size(), 2);
    EXPECT_EQ(Out[0], "COM6  0A01  PW433 1.0  ok (plan row 1)");
    EXPECT_EQ(Out[1], "COM6  0A02  PW433 1.0  ok (plan row 2)");
    // Standard error is no terminal here: each new status is a line of its own.
    EXPECT_TRUE(
        Result.Err.contains("COM6: plan row 2 (node id 0A02) is next; waiting for a module"))
        << Result.Err.toStdString();
}
