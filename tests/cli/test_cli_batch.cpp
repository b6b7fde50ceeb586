// batch over simulated modules that come and go on one port link: each simulator hangs up after
// its module has been programmed, read back and identified, and the next one takes over the port.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "CliRun.h"
#include "SimProcess.h"
#include "protocol.h"

namespace {

// read, write, read back, identify
constexpr char REPLIES_PER_MODULE[] = "4";
constexpr int MODULE_MS = 10000;  // for a module to be programmed and hung up

// Leaves out node_id, which the batch hands out itself. Programmed below repeats the other values
// by hand, so the two have to change together.
const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";

// The block a module should hold after a batch on PROFILE: the defaults, with channel, net id and
// the given node id set. It is compared byte for byte, so a field the batch changed without being
// told to would show.
TModuleParams Programmed(std::uint8_t NodeHigh, std::uint8_t NodeLow) {
    TModuleParams Params;
    GetDefaultParams(Params);
    Params.Channel = 7;
    const std::uint8_t Net[4] = {0x0A, 0x1B, 0x2C, 0x3D};
    std::copy(std::begin(Net), std::end(Net), std::begin(Params.NetID));
    Params.NodeID[0] = NodeHigh;
    Params.NodeID[1] = NodeLow;
    return Params;
}

// A simulator that hangs up once it has given the four replies of one module, which frees COM6 for
// the next. Its exit thus tells a test that the module has had its last request.
QStringList ModuleSim(const char* Model, QStringList More = {}) {
    return QStringList{"--link", "COM6", "--model", Model, "--hangup-after", REPLIES_PER_MODULE} +
           More;
}

}  // namespace

// Three modules for a count of 2: M1 takes FFFF, M2 fails its read back with 0000, and M3 takes
// 0000 again. A failed module neither counts towards --count nor uses up its node id, yet it turns
// the exit status to 1. Starting at FFFF also makes the ids wrap round to 0000.
TEST(CliBatch, ThreeModulesOneAfterAnotherWithAFailedVerifyThatKeepsItsNodeId) {
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");

    auto First = std::make_unique<SimProcess>(ModuleSim("M1"));
    ASSERT_TRUE(First->Started());
    CliProcess Batch({"batch", "--port", "COM6", "--from", Profile, "--node-id", "FFFF", "--count",
                      "2", "--log", Log});
    ASSERT_TRUE(First->WaitForExit(MODULE_MS));
    // The identification comes last: its reply has no fixed length, and the line is let go quiet
    // for a while after it.
    EXPECT_EQ(First->Received(), (QList<QByteArray>{CMD_READ, WriteFrame(Programmed(0xFF, 0xFF)),
                                                    CMD_READ, CMD_IDENTIFY}));
    // Reply 2, counted from 0, answers the read back; replies 0 and 1 belong to the first read and
    // the write. The block is the first PARAMS_SIZE bytes, so whatever follows them is cut off.
    EXPECT_EQ(First->Sent().value(2).left(PARAMS_SIZE), ParamsToBytes(Programmed(0xFF, 0xFF)));
    // The log has the row as soon as the module is done, not only at the end of the run (the
    // module hangs up as it answers the identification, a moment before the row is written).
    QDeadlineTimer RowDue(MODULE_MS);
    while (Lines(QString::fromUtf8(ReadFile(Log))).size() < 2 && !RowDue.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(Lines(QString::fromUtf8(ReadFile(Log))).size(), 2);

    // Confirms the write but keeps its block: the node id after FFFF, 0000, is not used up.
    SimProcess Second(ModuleSim("M2", {"--ignore-writes"}));
    // M2 has to leave before M3 starts, as both use the link COM6.
    ASSERT_TRUE(Second.WaitForExit(MODULE_MS));
    // Request 1 is the write, after the read at 0. value() gives an empty array where the list is
    // too short, so a missing write fails the comparison instead of stopping the test program.
    EXPECT_EQ(Second.Received().value(1), WriteFrame(Programmed(0x00, 0x00)));

    SimProcess Third(ModuleSim("M3"));
    ASSERT_TRUE(Third.WaitForExit(MODULE_MS));
    EXPECT_EQ(Third.Received().value(1), WriteFrame(Programmed(0x00, 0x00)));
    EXPECT_EQ(Third.Sent().value(2).left(PARAMS_SIZE), ParamsToBytes(Programmed(0x00, 0x00)));

    const CliResult Result = Batch.Finish(MODULE_MS);
    ASSERT_TRUE(Result.Finished) << "the run ends after --count modules";
    EXPECT_EQ(Result.Status, 1) << "a module failed";
    const QStringList Out = Lines(Result.Out);
    ASSERT_EQ(Out.size(), 5) << Result.Out.toStdString();
    EXPECT_EQ(Out[0], "COM6  FFFF  M1 1.0  ok");
    EXPECT_TRUE(Out[1].startsWith("COM6  0000  M2 1.0  verify failed")) << Out[1].toStdString();
    EXPECT_TRUE(Out[1].contains("Net ID holds 00000000, not 0A1B2C3D")) << Out[1].toStdString();
    EXPECT_TRUE(Out[1].endsWith("set this module aside (it held net id 00000000, node id 0000)"))
        << Out[1].toStdString();
    EXPECT_EQ(Out[2], "COM6  0000  M3 1.0  ok");
    // The ids are listed by value, not in the order given: FFFF went out first but stands after
    // 0000.
    EXPECT_EQ(Out[3], "COM6: 2 programmed (0000, FFFF), 1 failed.");
    EXPECT_EQ(Out[4],
              "2 programmed, 1 failed; node ids 0000, FFFF; 2 of 2 done; the next node "
              "id is 0001.");
    EXPECT_TRUE(Result.Err.contains("waiting for a module")) << Result.Err.toStdString();

    const QStringList Rows = Lines(QString::fromUtf8(ReadFile(Log)));
    ASSERT_EQ(Rows.size(), 4) << "a heading and three rows";
    EXPECT_EQ(Rows[0],
              "time,port,model,version,node_id,plan_row,outcome,detail,held_net_id,"
              "held_node_id");
    const QStringList Expected[] = {{"COM6", "M1", "1.0", "FFFF", "", "ok"},
                                    {"COM6", "M2", "1.0", "0000", "", "verify failed"},
                                    {"COM6", "M3", "1.0", "0000", "", "ok"}};
    for (int i = 0; i < 3; ++i) {
        const QStringList Columns = Rows[i + 1].split(QLatin1Char(','));
        // At least ten, because this split ignores quotes and M2's detail has commas of its own.
        // The columns compared below, 0 to 6, stand before the detail and so keep their places.
        ASSERT_GE(Columns.size(), 10) << Rows[i + 1].toStdString();
        EXPECT_TRUE(QDateTime::fromString(Columns[0], Qt::ISODate).isValid())
            << Columns[0].toStdString();
        EXPECT_EQ(Columns.mid(1, 6), Expected[i]) << Rows[i + 1].toStdString();
    }
    EXPECT_TRUE(Rows[2].contains("\"confirmed, but reads back differently: Net ID holds"))
        << "a detail with commas is quoted: " << Rows[2].toStdString();
}

// The model RX,"9" holds a comma and quotes, so it is wrapped in quotes and its own are doubled:
// "RX,""9""". The version 2,1 is wrapped for its comma. The two commas after 00AB enclose the plan
// row, empty without a plan.
TEST(CliBatch, LogQuotesWhatTheModuleReportsWhereCsvNeedsIt) {
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    SimProcess Sim(
        {"--link", "COM6", "--no-pace", "--model", "RX,\"9\"", "--module-version", "2,1"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"batch", "--port", "COM6", "--from", Profile, "--node-id",
                                     "00AB", "--count", "1", "--log", Log});
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    const QStringList Rows = Lines(QString::fromUtf8(ReadFile(Log)));
    ASSERT_EQ(Rows.size(), 2);
    EXPECT_TRUE(Rows[1].contains(",COM6,\"RX,\"\"9\"\"\",\"2,1\",00AB,,ok,"))
        << Rows[1].toStdString();
}

// The simulator holds the port but does not answer, so the batch stays waiting. Without --count,
// stopping here is a normal end with status 0, and 0001 stays the next node id since no module
// took it.
TEST(CliBatch, CtrlCWhileWaitingForAModuleEndsAtOnce) {
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    SimProcess Sim({"--link", "COM6", "--silent", "--no-pace"});
    ASSERT_TRUE(Sim.Started());
    CliProcess Batch(
        {"batch", "--port", "COM6", "--from", Profile, "--node-id", "0001", "--log", Log});
    // The status line shows that the program is up; a SIGINT that came before it handled signals
    // would end it abnormally and give status -1.
    ASSERT_TRUE(Batch.WaitForOutput("waiting for a module", 5000)) << Batch.Err().toStdString();
    Batch.Interrupt();
    const CliResult Result = Batch.Finish(3000);
    ASSERT_TRUE(Result.Finished) << "still running after Ctrl+C";
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    EXPECT_EQ(Lines(Result.Out),
              (QStringList{"COM6: 0 programmed, 0 failed.",
                           "Stopped. 0 programmed, 0 failed; the next node id is 0001."}))
        << Result.Out.toStdString();
    EXPECT_EQ(Lines(QString::fromUtf8(ReadFile(Log))).size(), 1) << "the heading only";
    for (const QByteArray& Frame : Sim.Received()) EXPECT_EQ(Frame, CMD_READ);
}

// The signal is sent once the first request is seen, and the write, read back and identification
// must still be completed. One module done moves the next id from 0041 to 0042, and its row is in
// the log when the program ends.
TEST(CliBatch, CtrlCWhileAModuleIsProgrammedFinishesThatModuleFirst) {
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    // Slow answers leave time for the signal to come in the middle of the module.
    SimProcess Sim({"--link", "COM6", "--delay", "150"});
    ASSERT_TRUE(Sim.Started());
    CliProcess Batch(
        {"batch", "--port", "COM6", "--from", Profile, "--node-id", "0041", "--log", Log});
    QDeadlineTimer Deadline(5000);
    while (Sim.Received().isEmpty() && !Deadline.hasExpired()) {
    }
    ASSERT_FALSE(Sim.Received().isEmpty()) << "the batch did not look for the module";
    Batch.Interrupt();
    const CliResult Result = Batch.Finish(5000);
    ASSERT_TRUE(Result.Finished) << "still running after Ctrl+C";
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    EXPECT_EQ(Lines(Result.Out),
              (QStringList{"COM6  0041  PW433 1.0  ok", "COM6: 1 programmed (0041), 0 failed.",
                           "Stopped. 1 programmed, 0 failed; node ids 0041; the next node id is "
                           "0042."}));
    EXPECT_EQ(Sim.Received(), (QList<QByteArray>{CMD_READ, WriteFrame(Programmed(0x00, 0x41)),
                                                 CMD_READ, CMD_IDENTIFY}))
        << "the module in hand is written and verified, and no other request follows";
    EXPECT_EQ(Lines(QString::fromUtf8(ReadFile(Log))).size(), 2);
}

// The missing folder keeps the log from being created. The status is 1, not the 2 of refused
// input, and the module gets not even a read: a module programmed without a row would be unknown
// to a later --resume.
TEST(CliBatch, ALogThatCannotBeWrittenStopsTheRunBeforeAnythingIsSent) {
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const CliResult Result =
        RunCli({"batch", "--port", Sim.Device(), "--from", Profile, "--node-id", "0001", "--log",
                Dir.filePath("no-such-folder/modules.csv")});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_TRUE(Result.Err.contains("no-such-folder/modules.csv")) << Result.Err.toStdString();
    EXPECT_TRUE(Sim.Received().isEmpty());
}

namespace {

// Runs a batch of one module on Sim until the log holds its row, then stops it with Ctrl+C.
struct OneModuleRun {
    QStringList Rows;  // of the log, heading first
    CliResult Result;
    QList<QByteArray> Received;
};

// The count is 2 while one module is present, so the signal is what should stop the batch.
// WaitAfterRowMs leaves it running for a while after the row, time in which an unwanted second
// write could show. The rows are copied into Run because the folder is deleted with Dir on return.
OneModuleRun RunUntilRecorded(SimProcess& Sim, int WaitAfterRowMs = 0) {
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    CliProcess Batch({"--port", Sim.Device(), "batch", "--from", Profile, "--node-id", "0001",
                      "--count", "2", "--log", Log});
    OneModuleRun Run;
    QDeadlineTimer Deadline(MODULE_MS);
    while (Lines(QString::fromUtf8(ReadFile(Log))).size() < 2 && !Deadline.hasExpired())
        QTest::qWait(20);
    QTest::qWait(WaitAfterRowMs);
    Run.Rows = Lines(QString::fromUtf8(ReadFile(Log)));
    Batch.Interrupt();
    Run.Result = Batch.Finish(MODULE_MS);
    // Taken after Finish, so requests sent while the program was stopping are included.
    Run.Received = Sim.Received();
    return Run;
}

}  // namespace

// A programmed module left on the port is not taken for the next one: the batch waits until it no
// longer answers, and writes nothing more to it however long it stays.
TEST(CliBatch, AModuleLeftOnThePortIsProgrammedOnce) {
    // No hang-up count is given, so the module stays on the port and goes on answering after it
    // has been programmed.
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    const OneModuleRun Run = RunUntilRecorded(Sim, 3000);
    ASSERT_EQ(Run.Rows.size(), 2) << Run.Result.Out.toStdString() << Run.Result.Err.toStdString();
    EXPECT_TRUE(Run.Rows[1].contains(",ok,")) << Run.Rows[1].toStdString();
    int Writes = 0;
    for (const QByteArray& Frame : Run.Received) Writes += Frame.startsWith(CMD_WRITE);
    EXPECT_EQ(Writes, 1) << "the module still on the port was written again";
    EXPECT_TRUE(Run.Result.Finished);
    // Status 3 sets this apart from a stop without --count, which gives 0: here one of two modules
    // was done.
    EXPECT_EQ(Run.Result.Status, 3) << "stopped before its count\n" << Run.Result.Err.toStdString();
}
