// A station's ways with a module beyond the plain path: a module whose every read comes back
// garbled stays one module (one row) until it goes, a module interrupted after its write was sent
// is to be set aside, and a station waiting for a node id takes the one another station gives back
// as soon as it is back. pelliwend-cli batch against simulated modules on port links.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

#include "CliRun.h"
#include "CsvText.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "protocol.h"

namespace station_probe {

constexpr int RUN_MS = 30000;
const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D"})";

struct Bench : BatchFolder {
    Bench() : BatchFolder(PROFILE) {}
};

// The log's outcomes and node ids, row by row.
std::vector<std::pair<QString, QString>> Outcomes(const QString& Log) {
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(ReadFile(Log)));
    std::vector<std::pair<QString, QString>> Result;
    if (Parsed.Rows.empty()) return Result;
    const QStringList Heading = Parsed.Rows[0].Fields;
    const qsizetype Outcome = Heading.indexOf("outcome"), NodeId = Heading.indexOf("node_id");
    for (std::size_t i = 1; i < Parsed.Rows.size(); ++i)
        Result.push_back(
            {Parsed.Rows[i].Fields.value(Outcome), Parsed.Rows[i].Fields.value(NodeId)});
    return Result;
}

int WritesReceived(SimProcess& Sim) {
    int Writes = 0;
    for (const QByteArray& Frame : Sim.Received()) Writes += Frame.startsWith(CMD_WRITE);
    return Writes;
}

// Processes events until Sim has logged Count lines that start with Start; the time (on Clock)
// when the Count-th was first seen, or -1.
qint64 WhenLogged(SimProcess& Sim, const QString& Start, int Count, const QElapsedTimer& Clock,
                  int Milliseconds) {
    const QDeadlineTimer Deadline(Milliseconds);
    while (!Deadline.hasExpired()) {
        QCoreApplication::processEvents();
        int Seen = 0;
        for (const QString& Line : Sim.LinesSoFar()) Seen += Line.startsWith(Start);
        if (Seen >= Count) return Clock.elapsed();
        QThread::usleep(500);
    }
    return -1;
}

}  // namespace station_probe

// Every read of the first module comes back short, until it leaves: it fails once, and the
// station waits for it to go however its reads come back; the next module gets the first id.
TEST(CliStationProbe, AModuleWhoseReadsComeBackGarbledIsOneModuleUntilItGoes) {
    using namespace station_probe;
    Bench B;
    QStringList Short;
    // More than the station's tries before it judges the module, and than its looks for the
    // module to go need to show a failure taken for a going.
    for (int i = 0; i < 9; ++i) Short << "140D0A";
    SimProcess Sim({"--no-pace", "--link", "COM6", "--first-reads", Short.join(':'),
                    "--leave-after", "9", "--next", "leave-after=4"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--node-id",
                                     "0600", "--count", "1", "--log", B.Log},
                                    {}, RUN_MS);
    ASSERT_TRUE(Result.Finished);
    const std::vector<std::pair<QString, QString>> Rows = Outcomes(B.Log);
    ASSERT_EQ(Rows.size(), 2u) << ReadFile(B.Log).toStdString();
    EXPECT_NE(Rows[0].first, "ok");
    EXPECT_EQ(Rows[1], (std::pair<QString, QString>{"ok", "0600"}));
    EXPECT_EQ(WritesReceived(Sim), 1);
}

// Interrupted while its write was on its way, the module may hold it: its line says to set it
// aside. Interrupted before its write, it holds nothing of this run, and is only removed.
TEST(CliStationProbe, AModuleInterruptedAfterItsWriteIsToBeSetAside) {
    using namespace station_probe;
    for (const bool WriteSent : {true, false}) {
        SCOPED_TRACE(WriteSent ? "after the write" : "before the write");
        Bench B;
        SimProcess Sim({"--link", "COM6", "--delay", "300"});
        ASSERT_TRUE(Sim.Started());
        CliProcess Batch(
            {"batch", "--port", "COM6", "--from", B.Profile, "--node-id", "0610", "--log", B.Log});
        QElapsedTimer Clock;
        Clock.start();
        ASSERT_GE(WhenLogged(Sim, WriteSent ? "<- AA FA 03" : "<- AA FA 01", 1, Clock, 10000), 0)
            << Batch.Err().toStdString();
        Batch.Signal(SIGTERM);
        const CliResult Result = Batch.Finish(5000);
        ASSERT_TRUE(Result.Finished);
        QString Line;
        for (const QString& Out : Lines(Result.Out))
            if (Out.startsWith("COM6  ")) Line = Out;
        ASSERT_FALSE(Line.isEmpty()) << Result.Out.toStdString();
        EXPECT_EQ(Line.contains("set this module aside"), WriteSent) << Line.toStdString();
        EXPECT_EQ(WritesReceived(Sim), WriteSent ? 1 : 0);
    }
}

// Two stations, one node id: the first takes it, and its module shows the write did not hold; the
// second station, waiting for an id meanwhile, takes the one given back at once, not at its next
// look. (Its looks come every 200 ms; the moments are chosen so that the next one would come about
// 100 ms after the first station's row.)
TEST(CliStationProbe, AStationWaitingForAnIdTakesTheOneGivenBackAtOnce) {
    using namespace station_probe;
    Bench B;
    // COM6's module answers each request 100 ms late and keeps its block; COM7's answers its
    // first read 300 ms late, by when COM6 holds the id. COM6's read back shows the old block
    // some 300 ms in, and it has identified itself some 400 ms in: its row is finished then.
    SimProcess First({"--no-pace", "--link", "COM6", "--delay", "100", "--ignore-writes"});
    SimProcess Second({"--no-pace", "--link", "COM7", "--delay", "300"});
    ASSERT_TRUE(First.Started());
    ASSERT_TRUE(Second.Started());
    QElapsedTimer Clock;
    Clock.start();
    CliProcess Batch({"batch", "--port", "COM6", "--port", "COM7", "--from", B.Profile, "--node-id",
                      "0620", "--count", "1", "--log", B.Log});
    // The read, the write's "OK", the read back, the identification.
    const qint64 GivenBack = WhenLogged(First, "-> ", 4, Clock, 10000);
    ASSERT_GE(GivenBack, 0) << Batch.Err().toStdString();
    const qint64 Taken = WhenLogged(Second, "<- AA FA 03", 1, Clock, 5000);
    ASSERT_GE(Taken, 0) << Batch.Err().toStdString();
    EXPECT_EQ(WritesReceived(First), 1);
    EXPECT_LT(Taken - GivenBack, 60) << "the waiting station took the id at its next look only";
    Batch.Interrupt();
    Batch.Finish(10000);
}

// A module whose block holds a code this program does not know (stop bits 3, which the profile
// does not set) is refused, nothing written; the node id it was to have is the next one still.
TEST(CliStationProbe, ARefusedModuleGivesItsNodeIdBack) {
    using namespace station_probe;
    Bench B;
    SimProcess Sim({"--no-pace", "--link", "COM6", "--block", "1401030703020301000000000000"});
    ASSERT_TRUE(Sim.Started());
    CliProcess Batch(
        {"batch", "--port", "COM6", "--from", B.Profile, "--node-id", "0630", "--log", B.Log});
    ASSERT_TRUE(Batch.WaitForOutput("refused", 10000)) << Batch.Err().toStdString();
    Batch.Interrupt();
    const CliResult Result = Batch.Finish(10000);
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(WritesReceived(Sim), 0);
    EXPECT_TRUE(Result.Out.contains("the next node id is 0630")) << Result.Out.toStdString();
}

// A module that answers its write with bytes that never stop (a line that keeps talking): the
// read that would settle the write is not sent into it, and the module's row says so rather than
// that nothing answered.
TEST(CliStationProbe, ALineThatKeepsTalkingIsNamedSo) {
    using namespace station_probe;
    Bench B;
    PtyPair Pty;
    ASSERT_TRUE(Pty.IsValid());
    std::atomic<bool> Done{false};
    // The module: answers reads with its block until it has a write, then talks without end.
    std::thread Module([&] {
        QByteArray Pending;
        bool Talking = false;
        while (!Done) {
            if (Talking) {
                Pty.Write("z");
                QThread::msleep(40);
                continue;
            }
            Pending += Pty.Read(20);
            for (qsizetype At;
                 (At = Pending.indexOf("\xAA\xFA")) >= 0 && Pending.size() >= At + 3;) {
                const char Command = Pending[At + 2];
                if (Command == 0x03 && Pending.size() < At + 3 + PARAMS_SIZE) break;
                Pending.remove(0, At + (Command == 0x03 ? 3 + PARAMS_SIZE : 3));
                if (Command == 0x01)
                    Pty.Write(QByteArray::fromHex("14010307030201010000000000000D0A"));
                if (Command == 0x03) Talking = true;
            }
        }
    });
    CliProcess Batch({"batch", "--port", Pty.SlavePath(), "--from", B.Profile, "--node-id", "0650",
                      "--log", B.Log});
    const bool Recorded = Batch.WaitForOutput("  0650  ", 15000);
    Batch.Interrupt();
    const CliResult Result = Batch.Finish(10000);
    Done = true;
    Module.join();
    ASSERT_TRUE(Recorded) << Result.Err.toStdString();
    QString Line;
    for (const QString& Out : Lines(Result.Out))
        if (Out.contains("  0650  ")) Line = Out;
    EXPECT_TRUE(Line.contains("did not go quiet")) << Line.toStdString();
    EXPECT_FALSE(Line.contains("No answer")) << Line.toStdString();
}

// The run ends while the module's write is being read back: its node id is spent, and the run
// resumed on its log gives the next module the next id; no node id is in two rows.
TEST(CliStationProbe, AnIdWhoseReadBackWasCutShortIsNotGivenAgain) {
    using namespace station_probe;
    Bench B;
    {
        // It answers the read and the write, then nothing: the read back waits for its answer.
        SimProcess Sim({"--no-pace", "--link", "COM6", "--answers", "2"});
        ASSERT_TRUE(Sim.Started());
        CliProcess Batch(
            {"batch", "--port", "COM6", "--from", B.Profile, "--node-id", "0660", "--log", B.Log});
        QElapsedTimer Clock;
        Clock.start();
        // The read, then the read that follows the write.
        ASSERT_GE(WhenLogged(Sim, "<- AA FA 01", 2, Clock, 10000), 0) << Batch.Err().toStdString();
        Batch.Signal(SIGTERM);
        const CliResult Ended = Batch.Finish(5000);
        ASSERT_TRUE(Ended.Finished);
        EXPECT_EQ(WritesReceived(Sim), 1);
        EXPECT_TRUE(Ended.Out.contains("the next node id is 0661")) << Ended.Out.toStdString();
    }
    SimProcess Sim({"--no-pace", "--link", "COM6", "--leave-after", "4"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Resumed = RunCli({"batch", "--port", "COM6", "--from", B.Profile, "--node-id",
                                      "0660", "--count", "1", "--log", B.Log, "--resume"},
                                     {}, RUN_MS);
    ASSERT_TRUE(Resumed.Finished);
    EXPECT_EQ(Resumed.Status, 0) << Resumed.Err.toStdString();
    const std::vector<std::pair<QString, QString>> Rows = Outcomes(B.Log);
    ASSERT_EQ(Rows.size(), 2u) << ReadFile(B.Log).toStdString();
    EXPECT_EQ(Rows[0].second, "0660");
    EXPECT_EQ(Rows[1], (std::pair<QString, QString>{"ok", "0661"}));
}
