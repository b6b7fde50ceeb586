// batch as a production bench runs it: several ports at once, a plan, a record that survives a run
// cut short, and modules that come and go on each port (the simulator's --leave-after series).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <set>

#include "CliLog.h"
#include "CliRun.h"
#include "CsvText.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "TComm.h"
#include "protocol.h"

namespace {

// The profile gives a net id and a channel but no node id, so each run here takes its node ids
// from --node-id or from a plan. ProgrammedBlock sets the same two values by hand, so a change to
// one needs the same change to the other.
const QByteArray BENCH_PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";
// Upper bound on a run that has to end by itself. A batch that misses its count keeps waiting for
// modules, and this bound turns that into a failed assertion instead of a hanging test.
constexpr int BENCH_RUN_MS = 30000;

// Brings the folder, profile path and log path of one run. The log and its .inhand note outlive a
// batch, so tests and loop turns that must not see each other's rows each make their own Fixture.
struct Fixture : BatchFolder {
    Fixture() : BatchFolder(BENCH_PROFILE) {}
};

// Module after module on COM<Port>: each leaves after read, write, read back and identify.
QStringList Series(int Port, const QStringList& Next, const QStringList& More = {}) {
    // The series has one module more than Next has entries: the first is the simulator's own, with
    // the faults given in More. Series(6, {"same", "same"}) is therefore three modules. "same"
    // does not carry a fault on: after "ignore-writes" it is a module that stores its write again.
    QStringList Arguments{"--link", QStringLiteral("COM%1").arg(Port), "--leave-after", "4"};
    // A series with --delay keeps the simulator's pacing, as its test needs the answers slow
    // enough to act between a write and its answer. The others run unpaced.
    if (!More.contains("--delay")) Arguments << "--no-pace";
    for (const QString& Module : Next) Arguments << "--next" << Module;
    return Arguments + More;
}

// Builds the block a module should receive: the defaults, then channel, net id and node id on top.
// Tests compare it whole, so a batch that disturbs some other parameter fails too. The node id
// goes in high byte first: 0x0201 becomes 0x02, 0x01.
TModuleParams ProgrammedBlock(quint16 NodeId, int Channel = 7) {
    TModuleParams Params;
    GetDefaultParams(Params);
    Params.Channel = std::uint8_t(Channel);
    const std::uint8_t Net[4] = {0x0A, 0x1B, 0x2C, 0x3D};
    std::copy(std::begin(Net), std::end(Net), std::begin(Params.NetID));
    Params.NodeID[0] = std::uint8_t(NodeId >> 8);
    Params.NodeID[1] = std::uint8_t(NodeId & 0xFF);
    return Params;
}

// Polls until the simulator has received at least Count writes, over its modules together. It
// returns when a write has arrived, not when it was answered, which lets a caller with --delay
// signal the batch while the answer is still due. False means the time ran out.
bool WaitForWrites(SimProcess& Sim, int Count, int Milliseconds) {
    const QDeadlineTimer Deadline(Milliseconds);
    while (!Deadline.hasExpired()) {
        if (Writes(Sim.Received()).size() >= Count) return true;
        QThread::msleep(5);
    }
    return false;
}

}  // namespace

// Four ports with three modules each make twelve rows. The first module on COM6, the second on
// COM7 and the first on COM9 ignore their writes, which leaves nine successes for --count 9. How
// the ports interleave is left open, so the checks work on sets of ids and on the order within one
// port.
TEST(CliProduction, FourStationsShareOneCounterAndEveryModuleGetsOneWholeRow) {
    Fixture F;
    // Failures among them, none the last of its port: the run's ninth success ends it.
    SimProcess A(Series(6, {"same", "same"}, {"--ignore-writes"}));
    SimProcess B(Series(7, {"ignore-writes", "same"}));
    SimProcess C(Series(8, {"same", "same"}));
    SimProcess D(Series(9, {"same", "same"}, {"--ignore-writes"}));
    for (SimProcess* Sim : {&A, &B, &C, &D}) ASSERT_TRUE(Sim->Started());
    const CliResult Result =
        RunCli({"batch", "--port", "COM6", "--port", "COM7", "--port", "COM8", "--port", "COM9",
                "--from", F.Profile, "--node-id", "0100", "--count", "9", "--log", F.Log},
               {}, BENCH_RUN_MS);
    ASSERT_TRUE(Result.Finished) << Result.Out.toStdString() << Result.Err.toStdString()
                                 << A.LogLines().join('\n').toStdString() << "\n"
                                 << B.LogLines().join('\n').toStdString() << "\n"
                                 << C.LogLines().join('\n').toStdString() << "\n"
                                 << D.LogLines().join('\n').toStdString();
    EXPECT_EQ(Result.Status, 1) << "three modules failed\n" << Result.Err.toStdString();

    const std::vector<LogRow> Rows = LogRows(F.Log);
    ASSERT_EQ(Rows.size(), 12u) << "one row a module";
    // A set, because the order in which the ports finish varies from run to run. insert() gives
    // false in second for an id already there, which is how an id programmed twice shows.
    std::set<QString> Ok;
    std::vector<QString> FailedIds;
    for (const LogRow& R : Rows) {
        if (R.Outcome == "ok")
            EXPECT_TRUE(Ok.insert(R.NodeId).second)
                << "node id " << R.NodeId.toStdString() << " programmed twice";
        else
            FailedIds.push_back(R.NodeId);
    }
    // Nine ids from 0x100 to 0x108, written as the log writes them: four hex digits, padded with
    // zeros, in capitals. Equality with Ok shows both that no id was skipped and that none beyond
    // the ninth was used.
    std::set<QString> Expected;
    for (int Id = 0x100; Id <= 0x108; ++Id)
        Expected.insert(QStringLiteral("%1").arg(Id, 4, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(Ok, Expected);
    // A module that failed its check gives its id back to the shared counter, and a later module
    // on any of the ports may take it. Each failed id must therefore also be among the successful
    // ones.
    ASSERT_EQ(FailedIds.size(), 3u);
    for (const QString& Id : FailedIds)
        EXPECT_TRUE(Ok.count(Id)) << "the failed module's id " << Id.toStdString()
                                  << " went to another module";

    // Each module received one write, with the node id its row records.
    int Port = 6;
    for (SimProcess* Sim : {&A, &B, &C, &D}) {
        const QString Name = QStringLiteral("COM%1").arg(Port++);
        EXPECT_TRUE(Sim->WaitForExit(5000)) << Name.toStdString() << ": a module was not taken";
        // Rows of the four ports are mixed in the log, but those of one port stand in the order
        // its modules came. Filtering by port therefore lets row m be matched with module m of
        // that simulator.
        std::vector<QString> Recorded;
        for (const LogRow& R : Rows)
            if (R.Port == Name) Recorded.push_back(R.NodeId);
        const QList<QList<QByteArray>> Modules = Sim->ReceivedByModule();
        ASSERT_EQ(Modules.size(), 3) << Name.toStdString();
        ASSERT_EQ(Recorded.size(), 3u) << Name.toStdString();
        for (int m = 0; m < 3; ++m) {
            const QList<TModuleParams> Written = Writes(Modules[m]);
            ASSERT_EQ(Written.size(), 1) << Name.toStdString() << " module " << m + 1;
            EXPECT_EQ(NodeIdHex(Written[0]), Recorded[std::size_t(m)]) << Name.toStdString();
        }
    }
    // The failed ids were given out again, so the range has no gap, and the next id is 0x100 plus
    // the nine successes, 0109.
    EXPECT_TRUE(
        Result.Out.contains("9 programmed, 3 failed; node ids 0100-0108; 9 of 9 done; "
                            "the next node id is 0109."))
        << Result.Out.toStdString();
    for (const char* Station : {"COM6: ", "COM7: ", "COM8: ", "COM9: "})
        EXPECT_TRUE(Result.Out.contains(Station)) << "a summary line per station";
}

TEST(CliProduction, PlanRowsAreUsedInOrderAndAFailedModuleLeavesItsRowToTheNext) {
    Fixture F;
    const QString Plan =
        WriteFile(F.Dir.path(), "plan.csv", "node_id,channel\n0201,11\n0202,12\n0203,13\n");
    // Four modules for three plan rows: the second ignores its write, so row 2 is used for it and
    // again for the third module, and row 3 goes to the fourth.
    SimProcess Sim(Series(6, {"ignore-writes", "same", "same"}));
    ASSERT_TRUE(Sim.Started());
    const CliResult Result =
        RunCli({"batch", "--port", "COM6", "--from", F.Profile, "--plan", Plan, "--log", F.Log}, {},
               BENCH_RUN_MS);
    ASSERT_TRUE(Result.Finished) << "the plan's rows are the count";
    EXPECT_EQ(Result.Status, 1) << Result.Err.toStdString();

    const QList<QList<QByteArray>> Modules = Sim.ReceivedByModule();
    ASSERT_EQ(Modules.size(), 4);
    // What each module is due, in the order they come. 0x202 with channel 12 stands twice, for the
    // module that did not store it and for the one after. The plan's channel replaces the
    // profile's 7, while the net id still comes from the profile.
    const std::pair<quint16, int> Due[] = {{0x201, 11}, {0x202, 12}, {0x202, 12}, {0x203, 13}};
    for (int m = 0; m < 4; ++m) {
        const QList<TModuleParams> Written = Writes(Modules[m]);
        ASSERT_EQ(Written.size(), 1) << "module " << m + 1;
        TModuleParams Expected = ProgrammedBlock(Due[m].first, Due[m].second);
        EXPECT_TRUE(Written[0] == Expected) << "module " << m + 1;
    }
    // Pairs the plan row with the outcome, so that a row used twice shows as "2/verify failed"
    // followed by "2/ok" and a row left out shows as a gap.
    std::vector<QString> PlanRows;
    for (const LogRow& R : LogRows(F.Log)) PlanRows.push_back(R.PlanRow + "/" + R.Outcome);
    EXPECT_EQ(PlanRows, (std::vector<QString>{"1/ok", "2/verify failed", "2/ok", "3/ok"}));
    EXPECT_TRUE(Result.Out.contains("3 of 3 done; every plan row is used."))
        << Result.Out.toStdString();
}

namespace {

// One plan to be refused. More holds arguments added to the command line, and Said the pieces of
// text that have to appear in the message, in any order.
struct BadPlan {
    const char* Name;
    QByteArray Plan;
    QStringList More;
    QStringList Said;
};

// googletest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& Out, const BadPlan& Case) { return Out << Case.Name; }

class CliBadPlan : public testing::TestWithParam<BadPlan> {};

}  // namespace

// Runs batch on two live simulators with a bad plan. The plan has to be checked as a whole before
// the first port is opened for work: an error in its last row, found late, would leave modules
// already programmed from the rows before it.
TEST_P(CliBadPlan, IsRefusedWholeBeforeAnyPortHearsAByte) {
    const BadPlan& Case = GetParam();
    Fixture F;
    const QString Plan = WriteFile(F.Dir.path(), "plan.csv", Case.Plan);
    SimProcess First({"--no-pace"});
    SimProcess Second({"--no-pace"});
    ASSERT_TRUE(First.Started() && Second.Started());
    const CliResult Result =
        RunCli(QStringList{"batch", "--port", First.Device(), "--port", Second.Device(), "--from",
                           F.Profile, "--plan", Plan, "--log", F.Log} +
               Case.More);
    // Status 2 stands for a command or plan that was refused, unlike the 1 of a run in which a
    // module failed. The single line break checked next means that one message is given, with no
    // usage text or second error after it.
    EXPECT_EQ(Result.Status, 2) << Result.Err.toStdString();
    EXPECT_EQ(Result.Err.count('\n'), 1) << Result.Err.toStdString();
    for (const QString& Text : Case.Said)
        EXPECT_TRUE(Result.Err.contains(Text))
            << "\"" << Text.toStdString() << "\" missing from: " << Result.Err.toStdString();
    EXPECT_TRUE(First.Received().isEmpty());
    EXPECT_TRUE(Second.Received().isEmpty());
    EXPECT_FALSE(QFile::exists(F.Log)) << "nothing recorded either";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliBadPlan,
    testing::Values(
        BadPlan{"BadValueInALaterRow",
                "node_id,channel\n0001,5\n0002,6\n0003,41\n",
                {},
                {"row 3 (line 4)", "channel", "\"41\"", "1 to 40"}},
        BadPlan{"UnknownColumn", "node_id,chanel\n0001,5\n", {}, {"\"chanel\"", "net_id"}},
        BadPlan{"NodeIdTwice", "node_id\n0001\n0002\n0001\n", {}, {"row 3", "0001", "earlier"}},
        BadPlan{"ValuesMissing", "node_id,channel\n0001\n", {}, {"row 1", "1 values", "2"}},
        BadPlan{"EmptyNodeId", "node_id,channel\n0001,5\n,6\n", {}, {"row 2", "node_id"}},
        BadPlan{"NoRows", "node_id,channel\n", {}, {"no rows"}},
        BadPlan{"NodeIdBesideAPlanThatGivesThem",
                "node_id\n0001\n",
                {"--node-id", "0005"},
                {"--node-id", "leave --node-id out"}},
        BadPlan{
            "CountBeyondThePlan", "node_id\n0001\n0002\n", {"--count", "3"}, {"--count", "1 to 2"}},
        BadPlan{"CountGivenTwice",
                "node_id\n0001\n0002\n",
                {"--count", "1", "--count", "2"},
                {"--count is given 2 times"}}),
    [](const testing::TestParamInfo<BadPlan>& Info) { return std::string(Info.param.Name); });

TEST(CliProduction, ARunKilledMidModuleIsResumedWithoutGivingAnIdTwice) {
    Fixture F;
    {
        // Slow answers: the kill comes while the second module's write is on its way.
        SimProcess Sim(Series(6, {"same", "same"}, {"--delay", "300"}));
        ASSERT_TRUE(Sim.Started());
        // No --count, so the batch goes on until it is killed. The second write can only come once
        // the first module is done with, so at that moment 0300 has its row and 0301 is in hand.
        CliProcess Batch(
            {"batch", "--port", "COM6", "--from", F.Profile, "--node-id", "0300", "--log", F.Log});
        ASSERT_TRUE(WaitForWrites(Sim, 2, 10000)) << Batch.Err().toStdString();
        // SIGKILL cannot be caught, so the batch has no chance to write a row or tidy up. What the
        // resumed run learns about 0301 has to be on disk already, in the .inhand note written
        // before the kill.
        Batch.Signal(SIGKILL);
        Batch.Finish(5000);
    }
    ASSERT_TRUE(QFile::exists(F.Log + ".inhand")) << "the module in hand was noted";
    {
        // A power cut in the middle of a row.
        QFile Log(F.Log);
        // Appended without a line break, so the log ends in a part of a row. The resumed run has
        // to cut it off and show it, or the next row would be joined to it.
        ASSERT_TRUE(Log.open(QIODevice::Append));
        Log.write("2026-12-24T10:00:00Z,COM6,PW4");
    }

    // A new series of two modules: the one that held 0301 is gone from the port and cannot be
    // read, so its row can say no more than "may hold".
    SimProcess Sim(Series(6, {"same"}));
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"batch", "--port", "COM6", "--from", F.Profile, "--node-id",
                                     "0300", "--count", "3", "--log", F.Log, "--resume"},
                                    {}, BENCH_RUN_MS);
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Status, 1) << "the module noted in hand is to be set aside\n"
                                << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains("torn row")) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains("\"2026-12-24T10:00:00Z,COM6,PW4\"")) << "the torn part shown";
    EXPECT_TRUE(Result.Err.contains("node id 0301 is not given again")) << Result.Err.toStdString();
    EXPECT_FALSE(QFile::exists(F.Log + ".inhand"));

    std::vector<QString> Recorded;
    for (const LogRow& R : LogRows(F.Log)) Recorded.push_back(R.NodeId + " " + R.Outcome);
    // The count of 3 takes in what was done before: 0300 from the first run, then 0302 and 0303.
    // The row of 0301 uses up its id but does not count as a module done.
    EXPECT_EQ(Recorded, (std::vector<QString>{"0300 ok", "0301 may hold", "0302 ok", "0303 ok"}));
    QStringList Given;
    for (const TModuleParams& Block : Writes(Sim.Received())) Given << NodeIdHex(Block);
    EXPECT_EQ(Given, (QStringList{"0302", "0303"}))
        << "0300 is programmed already, and 0301 may be in the module taken off";
    EXPECT_TRUE(
        Result.Out.contains("2 programmed, 1 failed; node ids 0300, 0302-0303 (1 before "
                            "resuming); 3 of 3 done"))
        << Result.Out.toStdString();

    // Resumed once more, the run has nothing left to do: it ends at once, all done.
    const int Before = Sim.Received().size();
    const CliResult Done = RunCli({"batch", "--port", "COM6", "--from", F.Profile, "--node-id",
                                   "0300", "--count", "3", "--log", F.Log, "--resume"});
    // The status covers this run alone: 0301 still stands in the log as "may hold", yet nothing
    // failed in a run that had nothing to do.
    EXPECT_EQ(Done.Status, 0) << Done.Err.toStdString();
    EXPECT_TRUE(
        Done.Out.contains("0 programmed, 0 failed; node ids 0300, 0302-0303 (3 before "
                          "resuming); 3 of 3 done"))
        << Done.Out.toStdString();
    EXPECT_EQ(Sim.Received().size(), Before);
}

namespace {

// Signals are sent in order to a batch with a write in hand, and Reason is the text expected in
// brackets after "Ended" in its output.
struct Ending {
    const char* Name;
    std::vector<int> Signals;
    QString Reason;
};

std::ostream& operator<<(std::ostream& Out, const Ending& Case) { return Out << Case.Name; }

class CliEnding : public testing::TestWithParam<Ending> {};

}  // namespace

// The module in hand when the run is ended at once had its write sent: it may hold its id.
TEST_P(CliEnding, RecordsTheModuleInHandAsMayHoldItsId) {
    const Ending& Case = GetParam();
    Fixture F;
    SimProcess Sim({"--link", "COM6", "--delay", "300"});
    ASSERT_TRUE(Sim.Started());
    CliProcess Batch(
        {"batch", "--port", "COM6", "--from", F.Profile, "--node-id", "0400", "--log", F.Log});
    ASSERT_TRUE(WaitForWrites(Sim, 1, 10000)) << Batch.Err().toStdString();
    // The pause keeps two SIGINTs apart, since a second signal of the same number is merged with
    // one still pending and would be lost. Both still fall within the delayed answer to the write.
    for (const int Signal : Case.Signals) {
        Batch.Signal(Signal);
        QThread::msleep(30);
    }
    const CliResult Result = Batch.Finish(5000);
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Status, 1) << Result.Err.toStdString();
    // Interrupted before the module identified itself, which it does last.
    EXPECT_TRUE(Result.Out.contains("COM6  0400  may hold")) << Result.Out.toStdString();
    EXPECT_TRUE(Result.Out.contains("Ended (" + Case.Reason + ")")) << Result.Out.toStdString();
    const std::vector<LogRow> Rows = LogRows(F.Log);
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].Outcome, "may hold");
    EXPECT_TRUE(Rows[0].Detail.contains("after its write had been sent"))
        << Rows[0].Detail.toStdString();
    EXPECT_TRUE(QFile::exists(F.Log + ".inhand"))
        << "the module stays noted, for a resumed run to read whether it holds the write";
    // Exactly two requests: the read of the module and the write of its block with node id 0400. A
    // read back or an identification after the signal would show up here as a third.
    EXPECT_EQ(Sim.Received(), (QList<QByteArray>{CMD_READ, WriteFrame(ProgrammedBlock(0x400))}))
        << "nothing is sent after the signal's exchange";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliEnding,
    testing::Values(Ending{"Sigterm", {SIGTERM}, "SIGTERM"}, Ending{"Sighup", {SIGHUP}, "SIGHUP"},
                    Ending{"SecondCtrlC", {SIGINT, SIGINT}, "a second Ctrl+C"}),
    [](const testing::TestParamInfo<Ending>& Info) { return std::string(Info.param.Name); });

TEST(CliProduction, AQuickSwapIsProgrammedAndAProgrammedModuleIsNotWrittenAgain) {
    // The device stays; the module behind it changes at once, or within 50 ms. The third is the
    // first again.
    for (const char* Gap : {"0", "50"}) {
        SCOPED_TRACE(std::string("gap ") + Gap);
        Fixture F;
        // The block the first module was given, 0500 with this run's net id and channel, as hex
        // for the simulator. The third module starts with it and so looks to the batch like the
        // first one put back.
        const QString Again = QString::fromLatin1(ParamsToBytes(ProgrammedBlock(0x500)).toHex());
        // With --swap the device stays while the module changes, so the batch gets no vanished
        // port as a sign and has to notice the change from the module's answers.
        SimProcess Sim(Series(6, {"same", "block=" + Again, "same"}, {"--swap", "--gap", Gap}));
        ASSERT_TRUE(Sim.Started());
        const CliResult Result = RunCli({"batch", "--port", "COM6", "--from", F.Profile,
                                         "--node-id", "0500", "--count", "3", "--log", F.Log},
                                        {}, BENCH_RUN_MS);
        ASSERT_TRUE(Result.Finished);
        EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
        const QStringList Out = Lines(Result.Out);
        ASSERT_GE(Out.size(), 4);
        EXPECT_EQ(Out[0], "COM6  0500  PW433 1.0  ok");
        EXPECT_EQ(Out[1], "COM6  0501  PW433 1.0  ok");
        // A module found to hold its block already takes no new id and does not count. Four
        // modules therefore satisfy --count 3, and the fourth gets 0502, not 0503.
        EXPECT_EQ(Out[2], "COM6  0500  PW433 1.0  already programmed");
        EXPECT_EQ(Out[3], "COM6  0502  PW433 1.0  ok");
        const QList<QList<QByteArray>> Modules = Sim.ReceivedByModule();
        ASSERT_EQ(Modules.size(), 4);
        EXPECT_EQ(Writes(Modules[0]).size(), 1);
        EXPECT_EQ(Writes(Modules[1]).size(), 1);
        EXPECT_EQ(Writes(Modules[2]).size(), 0) << "the programmed module was written again";
        EXPECT_EQ(Writes(Modules[3]).size(), 1);
        EXPECT_TRUE(Result.Out.contains("3 programmed, 0 failed, 1 found programmed already"))
            << Result.Out.toStdString();
    }
}

TEST(CliProduction, PortsOfAPatternAreTakenUpAsTheirAdaptersAppear) {
    Fixture F;
    const QString ById = F.Dir.filePath("by-id");
    ASSERT_TRUE(QDir().mkpath(ById));
    // Nothing matches yet: the run waits, as it does for a port that has gone.
    CliProcess Batch({"batch", "--port", ById + "/usb-*", "--from", F.Profile, "--node-id", "0700",
                      "--count", "2", "--log", F.Log});
    // Gives the batch time to look through the empty folder first, so that the links made below
    // are found by a later look and not by its first.
    QThread::msleep(300);
    // Each adapter's link goes before its device does, as the system takes it away: a link left
    // behind would lead to the next pseudo-terminal of that number, another program's.
    for (const char* Name : {"usb-first", "usb-second"}) {
        SimProcess Sim({"--no-pace"});
        ASSERT_TRUE(Sim.Started());
        const QString Link = ById + "/" + Name;
        ASSERT_TRUE(QFile::link(Sim.Device(), Link));
        // Waits for the module's row, which starts with the link's path, two spaces and the node
        // id; "07" fits both 0700 and 0701. The adapter must not be taken away before that, or its
        // module could be left half done.
        ASSERT_TRUE(Batch.WaitForOutput(Link + "  07", 5000)) << Batch.Err().toStdString();
        QFile::remove(Link);
        Sim.Stop();
    }
    const CliResult Result = Batch.Finish(5000);
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    // The two adapters have different names and so are two stations, but they draw on one counter:
    // 0700 for the first, 0701 for the second.
    EXPECT_TRUE(Result.Out.contains(ById + "/usb-first: 1 programmed (0700)"))
        << Result.Out.toStdString();
    EXPECT_TRUE(Result.Out.contains(ById + "/usb-second: 1 programmed (0701)"))
        << Result.Out.toStdString();
}

TEST(CliProduction, APortInUseIsWaitedForAndTheReasonShown) {
    Fixture F;
    SimProcess Sim({"--no-pace", "--link", "COM7", "--leave-after", "4"});
    ASSERT_TRUE(Sim.Started());
    // Held by pointer so that the port can be given up in the middle of the test, by reset(),
    // while the batch is already waiting for it.
    auto Holder = std::make_unique<TComm>();  // another program has the port
    Holder->SetCommPort(7);
    ASSERT_NO_THROW(Holder->StartComm()) << Holder->LastOpenFailure().toStdString();
    CliProcess Batch(
        {"batch", "--port", "COM7", "--from", F.Profile, "--node-id", "0900", "--count", "1"});
    // Seeing the reason first proves that the batch met the port while it was taken. Only then is
    // the port released; released earlier, the run could succeed without having waited at all.
    ASSERT_TRUE(Batch.WaitForOutput("in use by another program", 5000))
        << Batch.Err().toStdString();
    EXPECT_TRUE(Sim.Received().isEmpty());
    Holder.reset();
    const CliResult Result = Batch.Finish(5000);
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Out.contains("COM7  0900  PW433 1.0  ok")) << Result.Out.toStdString();
}

TEST(CliProduction, StatusLinesFitTheTerminalAndKeepTheNextNodeIdInSight) {
    Fixture F;
    PtyPair Terminal;
    ASSERT_TRUE(Terminal.IsValid());
    ASSERT_TRUE(Terminal.SetWindowSize(48, 24));
    // A silent module is never programmed, so 0042 remains the next id and the status lines keep
    // showing it until the run is interrupted.
    SimProcess Sim({"--no-pace", "--silent"});
    ASSERT_TRUE(Sim.Started());
    // The folder's path and this name together are wider than the 48 columns, so the status line
    // has to shorten the port to keep the node id visible.
    const QString Long = F.Dir.filePath("usb-FTDI_FT232R_USB_UART_A9XYZ123-if00-port0");
    ASSERT_TRUE(QFile::link(Sim.Device(), Long));
    QProcess Batch;
    // Only standard error is put on the terminal, since that is where the status lines go.
    Batch.setStandardErrorFile(Terminal.SlavePath());
    Batch.start(QStringLiteral(PELLIWEND_CLI), {"batch", "--port", Long, "--port", "COM9", "--from",
                                                F.Profile, "--node-id", "0042"});
    ASSERT_TRUE(Batch.waitForStarted(5000));
    QByteArray Shown = Terminal.Read(3000);
    // Reads on in short steps until the expected words have come, at most twenty times, so that a
    // slow start does not fail the test and a missing line does not hang it.
    for (int i = 0; i < 20 && !Shown.contains("is next"); ++i) Shown += Terminal.Read(200);
    ::kill(pid_t(Batch.processId()), SIGINT);
    ASSERT_TRUE(Batch.waitForFinished(5000));
    Shown += Terminal.Read(200);

    // What the terminal shows: each piece between line breaks, carriage returns and the codes that
    // move the cursor up or clear, and no piece wider than the terminal less one column.
    QString Text = QString::fromLocal8Bit(Shown);
    // Each code becomes a line break, because text before and after a cursor move or a clear does
    // not stand side by side on the screen. Joined, two short pieces could look like one that is
    // too wide.
    for (const char* Code : {"\033[A", "\033[K", "\033[J"}) Text.replace(QLatin1String(Code), "\n");
    Text.replace('\r', '\n');
    bool NextSeen = false;
    for (const QString& Piece : Text.split('\n')) {
        if (Piece.startsWith("pelliwend-cli: ")) continue;  // a message, not a status line
        // 47 is the window's 48 columns less one. The COM9 line checked below is exactly 47
        // characters long and so must be shown uncut.
        EXPECT_LE(Piece.size(), 47) << Piece.toStdString();
        // The known codes were replaced above, so an escape character still here belongs to a code
        // this test does not account for, and its piece could not be measured.
        EXPECT_FALSE(Piece.contains('\033')) << Piece.toStdString();
        NextSeen = NextSeen || (Piece.contains("node id 0042 is next") && Piece.contains("..."));
    }
    EXPECT_TRUE(NextSeen) << "the long port's line keeps the next node id: " << Shown.toStdString();
    EXPECT_TRUE(Text.contains("COM9: node id 0042 is next on any port; waiting"))
        << Shown.toStdString();
}

TEST(CliProduction, ALogOnADeviceOrAPipeTakesItsRowsWithoutAWordFromQt) {
    Fixture F;
    for (const char* Log : {"/dev/null", "/dev/stdout"}) {
        SimProcess Sim({"--no-pace"});
        ASSERT_TRUE(Sim.Started());
        const CliResult Result = RunCli({"batch", "--port", Sim.Device(), "--from", F.Profile,
                                         "--node-id", "0800", "--count", "1", "--log", Log});
        EXPECT_EQ(Result.Status, 0) << Log << ": " << Result.Err.toStdString();
        // Words found in Qt's own warnings about files that cannot be positioned. Neither target
        // is a regular file, so seeking or asking for the position could bring them out on
        // standard error.
        for (const char* Foreign : {"QFile", "seek", "position"})
            EXPECT_FALSE(Result.Err.contains(Foreign)) << Log << ": " << Result.Err.toStdString();
        if (QByteArray(Log) == "/dev/stdout") {
            EXPECT_TRUE(Result.Out.startsWith("time,port,model")) << Result.Out.toStdString();
            // The empty field between 0800 and ok is the plan row, as this run has no plan.
            EXPECT_TRUE(Result.Out.contains(",PW433,1.0,0800,,ok,")) << Result.Out.toStdString();
        }
    }
}

TEST(CliProduction, AFullDiskNamesTheReasonAndLeavesTheLogWhole) {
    Fixture F;
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    // /dev/full accepts being opened and fails each write with "no space left", so the failure
    // comes with the first thing the batch records, before a module is touched.
    const CliResult Full = RunCli({"batch", "--port", Sim.Device(), "--from", F.Profile,
                                   "--node-id", "0600", "--log", "/dev/full"});
    EXPECT_EQ(Full.Status, 1);
    EXPECT_TRUE(Full.Err.contains("/dev/full (No space left on device)")) << Full.Err.toStdString();
    EXPECT_TRUE(Sim.Received().isEmpty()) << "a run that cannot record sends nothing";

    // A disk that fills up in the middle of a row: a small file system of its own, where the
    // system lets us make one (a user and mount namespace).
    const QString Unshare = QStandardPaths::findExecutable("unshare");
    if (Unshare.isEmpty()) GTEST_SKIP() << "no unshare: the disk filling mid-row is not tried";
    const QString Disk = F.Dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(Disk));
    QProcess Probe;
    // Tries the mount alone first, since a system may forbid user namespaces. The mount lives in
    // the namespace of this shell and goes with it, so nothing has to be unmounted.
    Probe.start(Unshare, {"-Urm", "sh", "-c", "mount -t tmpfs -o size=8k tmpfs " + Disk});
    if (!Probe.waitForFinished(5000) || Probe.exitCode() != 0)
        GTEST_SKIP() << "no file system of our own here: the disk filling mid-row is not tried";

    // Two pages: the log's and the note's. The log fills its page but for a few bytes.
    QByteArray Before =
        "time,port,model,version,node_id,plan_row,outcome,detail,held_net_id,"
        "held_node_id\n";
    const QByteArray Filler =
        "2026-12-24T10:00:00Z,COM1,PW433,1.0,0001,,failed,filler,00000000,"
        "0000\n";
    while (Before.size() + 2 * Filler.size() < 4096) Before += Filler;
    QByteArray Last = Filler;
    // Pads the last row so that the log ends 20 bytes short of 4096. The header has 81 bytes and a
    // filler row 70; 56 rows make 4001, and 5 more characters bring the last row to 75 and the log
    // to 4076. Other row texts need this sum done again, as the padding must not fall below zero.
    Last.replace("filler", "filler" + QByteArray(4096 - 20 - Before.size() - Filler.size(), 'x'));
    Before += Last;  // 20 bytes left: a row does not fit
    const QString Start = WriteFile(F.Dir.path(), "before.csv", Before);
    const QString After = F.Dir.filePath("after.csv");
    // After the batch the steps are joined by semicolons, so the copies are made even though it
    // fails, and its status is kept for the end. They are needed because the small file system is
    // gone once the shell exits. The note is copied to sit beside after.csv under the name a
    // resumed run looks for.
    const QString Script =
        QStringLiteral(
            "mount -t tmpfs -o size=8k tmpfs '%1' && cp '%2' '%1/modules.csv' && "
            "'%3' batch --port '%4' --from '%5' --node-id 0600 --count 1 --log "
            "'%1/modules.csv'; status=$?; cp '%1/modules.csv' '%6'; ls '%1' > '%7'; "
            "cp '%1/modules.csv.inhand' '%6.inhand'; exit $status")
            .arg(Disk, Start, QStringLiteral(PELLIWEND_CLI), Sim.Device(), F.Profile, After,
                 F.Dir.filePath("files"));
    QProcess Run;
    Run.start(Unshare, {"-Urm", "sh", "-c", Script});
    ASSERT_TRUE(Run.waitForFinished(BENCH_RUN_MS));
    const QString Err = QString::fromLocal8Bit(Run.readAllStandardError());
    EXPECT_EQ(Run.exitCode(), 1) << Err.toStdString();
    EXPECT_TRUE(Err.contains("No space left on device")) << Err.toStdString();
    EXPECT_TRUE(Err.contains("0600")) << "the row not recorded is shown: " << Err.toStdString();
    EXPECT_EQ(ReadFile(After), Before) << "the log holds no part of the row";
    EXPECT_TRUE(ReadFile(F.Dir.filePath("files")).contains("modules.csv.inhand"))
        << "the module's note stays for the next run to record";
    const QString Out = QString::fromLocal8Bit(Run.readAllStandardOutput());
    // The result may be told only after its row is on disk; otherwise the operator would put away
    // a module that the log knows nothing of.
    EXPECT_FALSE(Out.contains(" ok"))
        << "ok told before its row was on disk: " << Out.toStdString();
    EXPECT_TRUE(Out.contains("0600") && Out.contains("not recorded")) << Out.toStdString();
    EXPECT_TRUE(Out.contains("set this module aside")) << Out.toStdString();

    // Space again: the resume records the module, still on its port, without writing it again.
    const CliResult Resumed =
        RunCli({"batch", "--port", Sim.Device(), "--from", F.Profile, "--node-id", "0600",
                "--count", "1", "--log", After, "--resume"});
    EXPECT_EQ(Resumed.Status, 0) << Resumed.Err.toStdString();
    const std::vector<LogRow> Rows = LogRows(After);
    ASSERT_FALSE(Rows.empty());
    EXPECT_EQ(Rows.back().NodeId, "0600");
    EXPECT_EQ(Rows.back().Outcome, "ok") << Rows.back().Detail.toStdString();
    // Counts the writes of both runs, as they used the same simulator: the one from the full disk
    // and none from the resume.
    EXPECT_EQ(Writes(Sim.Received()).size(), 1) << "written again";
    EXPECT_FALSE(QFile::exists(After + ".inhand"));
}

// A file size limit (ulimit -f) reached by a row is told as a full disk is: the limit's signal
// would end the program in the middle of the row, its half row left in the log.
TEST(CliProduction, AFileSizeLimitReachedByARowIsToldAndTheRowLeftOut) {
    const QString Prlimit = QStandardPaths::findExecutable("prlimit");
    if (Prlimit.isEmpty()) GTEST_SKIP() << "no prlimit: a file size limit is not tried";
    Fixture F;
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    QByteArray Before =
        "time,port,model,version,node_id,plan_row,outcome,detail,held_net_id,held_node_id\n";
    const QByteArray Filler =
        "2026-12-24T10:00:00Z,COM1,PW433,1.0,0001,,failed,filler,00000000,0000\n";
    while (Before.size() + Filler.size() < 4096 - 20) Before += Filler;
    Before += QByteArray(Filler).replace("filler",
                                         QByteArray(4096 - 20 - Before.size() - Filler.size() + 6,
                                                    'x'));  // 20 bytes left
    const QString Log = WriteFile(F.Dir.path(), "modules.csv", Before);
    QProcess Run;
    // prlimit sets the limit and then runs the batch in its place, so the exit status and output
    // seen here are the batch's own. The limit holds for each file by itself, so the short .inhand
    // note can still be written.
    Run.start(Prlimit, {"--fsize=4096", PELLIWEND_CLI, "batch", "--port", Sim.Device(), "--from",
                        F.Profile, "--node-id", "0600", "--count", "1", "--log", Log});
    ASSERT_TRUE(Run.waitForFinished(BENCH_RUN_MS));
    const QString Err = QString::fromLocal8Bit(Run.readAllStandardError());
    const QString Out = QString::fromLocal8Bit(Run.readAllStandardOutput());
    // Going past the limit raises SIGXFSZ, whose default is to end the process. A normal exit
    // shows that the batch outlived it and got the failed write as an error, the "File too large"
    // looked for below.
    ASSERT_EQ(Run.exitStatus(), QProcess::NormalExit) << "ended by a signal: " << Err.toStdString();
    EXPECT_EQ(Run.exitCode(), 1) << Err.toStdString();
    EXPECT_TRUE(Err.contains("File too large")) << Err.toStdString();
    EXPECT_TRUE(Out.contains("0600") && Out.contains("not recorded")) << Out.toStdString();
    EXPECT_EQ(ReadFile(Log), Before) << "the log holds no part of the row";
    EXPECT_TRUE(QFile::exists(Log + ".inhand")) << "the module's note stays for the resume";
}
