// One log, one run at a time, and a resumed run that spends whatever the log and its note show.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "CliLog.h"
#include "CliRun.h"
#include "SimProcess.h"

namespace cli_resume {

const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";
constexpr int RUN_MS = 20000;
const QByteArray HEADING =
    "time,port,model,version,node_id,plan_row,outcome,detail,held_net_id,held_node_id";

struct LogFixture : BatchFolder {
    LogFixture() : BatchFolder(PROFILE) {}

    QStringList Batch(const QStringList& More = {}) const {
        return QStringList{"batch",     "--port", "COM6",  "--from", Profile,
                           "--node-id", "0400",   "--log", Log} +
               More;
    }
};

bool WaitForWrite(SimProcess& Sim, int Milliseconds) {
    const QDeadlineTimer Deadline(Milliseconds);
    while (!Deadline.hasExpired()) {
        if (!Writes(Sim.Received()).isEmpty()) return true;
        QThread::msleep(5);
    }
    return false;
}

struct CutShort {
    const char* Name;
    int Signal;
    bool ModuleLeftOn;
    QStringList Outcomes;       // of the log's rows after the resume
    int Status;                 // of the resumed run
    bool ThroughALink = false;  // resumed with a symbolic link to the log
};

std::ostream& operator<<(std::ostream& Out, const CutShort& Case) { return Out << Case.Name; }

class CliCutShort : public testing::TestWithParam<CutShort> {};

// Killed or hung up between a module's write and its row: the resume spends the id whatever
// happened, and a module still on its port holding the write is recorded without a second write.
TEST_P(CliCutShort, TheResumeSpendsTheIdAndRecordsAModuleLeftOn) {
    const CutShort& Case = GetParam();
    LogFixture F;
    auto Module = std::make_unique<SimProcess>(QStringList{"--link", "COM6", "--delay", "300"});
    ASSERT_TRUE(Module->Started());
    {
        CliProcess Batch(F.Batch());
        ASSERT_TRUE(WaitForWrite(*Module, 10000)) << Batch.Err().toStdString();
        Batch.Signal(Case.Signal);
        ASSERT_TRUE(Batch.Finish(5000).Finished);
    }
    ASSERT_TRUE(QFile::exists(F.Log + ".inhand")) << "the module is noted for the resume";
    if (!Case.ModuleLeftOn) {
        Module = std::make_unique<SimProcess>(QStringList{"--link", "COM6", "--no-pace"});
        ASSERT_TRUE(Module->Started());
    }
    QStringList Resume = F.Batch({"--count", "1", "--resume"});
    if (Case.ThroughALink) {
        const QString Link = F.Dir.filePath("today.csv");
        ASSERT_TRUE(QFile::link(F.Log, Link));
        Resume[Resume.indexOf(F.Log)] = Link;
    }
    const CliResult Resumed = RunCli(Resume, {}, RUN_MS);
    ASSERT_TRUE(Resumed.Finished);
    EXPECT_EQ(Resumed.Status, Case.Status) << Resumed.Err.toStdString();
    QStringList Recorded;
    for (const LogRow& Row : LogRows(F.Log)) Recorded << Row.NodeId + " " + Row.Outcome;
    EXPECT_EQ(Recorded, Case.Outcomes) << Resumed.Out.toStdString();
    EXPECT_EQ(Writes(Module->Received()).size(), 1)
        << (Case.ModuleLeftOn ? "the module holding the write was written again"
                              : "the next module is written once");
    if (!Case.ModuleLeftOn) {
        EXPECT_EQ(NodeIdHex(Writes(Module->Received()).value(0)), "0401") << "0400 given again";
        // The module on the port now is programmed: it is not the one to set aside.
        EXPECT_FALSE(Resumed.Out.contains("set this module aside")) << Resumed.Out.toStdString();
        if (Case.Signal == SIGKILL) {
            EXPECT_TRUE(Resumed.Err.contains("node id 0400, noted by the run before"))
                << Resumed.Err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(F.Log + ".inhand"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliCutShort,
    testing::Values(
        CutShort{"KilledModuleTakenOff", SIGKILL, false, {"0400 may hold", "0401 ok"}, 1},
        CutShort{"KilledModuleLeftOn", SIGKILL, true, {"0400 ok"}, 0},
        CutShort{"HungUpModuleTakenOff", SIGHUP, false, {"0400 may hold", "0401 ok"}, 0},
        CutShort{"HungUpModuleLeftOn", SIGHUP, true, {"0400 may hold", "0400 ok"}, 0},
        CutShort{"KilledModuleTakenOffResumedThroughALink",
                 SIGKILL,
                 false,
                 {"0400 may hold", "0401 ok"},
                 1,
                 true}),
    [](const testing::TestParamInfo<CutShort>& Info) { return std::string(Info.param.Name); });

// Killed between a write and its row, the module taken off, and no module on its port in the
// resumed run: the log shows the id the module may hold by the run's end, and a later resume that
// finds the module holding the write records it without a second write.
TEST(CliCutShortNote, ANoteNoModuleSettlesIsRecordedAndStaysForALaterResume) {
    LogFixture F;
    auto Module = std::make_unique<SimProcess>(QStringList{"--link", "COM6", "--delay", "300"});
    ASSERT_TRUE(Module->Started());
    {
        CliProcess Batch(F.Batch());
        ASSERT_TRUE(WaitForWrite(*Module, 10000)) << Batch.Err().toStdString();
        Batch.Signal(SIGKILL);
        ASSERT_TRUE(Batch.Finish(5000).Finished);
    }
    const TModuleParams Written = Writes(Module->Received()).value(0);
    Module.reset();  // taken off
    {
        CliProcess Resumed(F.Batch({"--resume"}));
        ASSERT_TRUE(Resumed.WaitForOutput("waiting for the port", 10000))
            << Resumed.Err().toStdString();
        Resumed.Interrupt();
        const CliResult Ended = Resumed.Finish(5000);
        ASSERT_TRUE(Ended.Finished);
        EXPECT_EQ(Ended.Status, 1) << Ended.Err.toStdString();
        EXPECT_TRUE(Ended.Err.contains("node id 0400, noted by the run before"))
            << Ended.Err.toStdString();
    }
    QStringList Recorded;
    for (const LogRow& Row : LogRows(F.Log)) Recorded << Row.NodeId + " " + Row.Outcome;
    EXPECT_EQ(Recorded, QStringList{"0400 may hold"});
    ASSERT_TRUE(QFile::exists(F.Log + ".inhand")) << "noted still, for a later resume";

    const QString Block = QString::fromLatin1(ParamsToBytes(Written).toHex());
    SimProcess Back({"--link", "COM6", "--no-pace", "--block", Block});
    ASSERT_TRUE(Back.Started());
    const CliResult Later = RunCli(F.Batch({"--count", "1", "--resume"}), {}, RUN_MS);
    EXPECT_EQ(Later.Status, 0) << Later.Err.toStdString();
    Recorded.clear();
    for (const LogRow& Row : LogRows(F.Log)) Recorded << Row.NodeId + " " + Row.Outcome;
    EXPECT_EQ(Recorded, (QStringList{"0400 may hold", "0400 ok"}));
    EXPECT_TRUE(Writes(Back.Received()).isEmpty()) << "the module holding the write written again";
    EXPECT_FALSE(QFile::exists(F.Log + ".inhand"));
}

// Another program saves the log while the run holds it (a new file renamed into its place, as
// editors and spreadsheets save) from a copy read before the run's first row, or removes it: the
// rows it lacks are written into it again, and the run stops at its next row, so that the
// resume finds every id this run spent.
TEST(CliOneLog, ALogSavedOverOrRemovedDuringTheRunLosesNoRow) {
    for (const bool Removed : {false, true}) {
        SCOPED_TRACE(Removed ? "removed" : "saved over");
        LogFixture F;
        // The gap before the second module leaves time to save the log over before its row.
        SimProcess Sim({"--link", "COM6", "--no-pace", "--leave-after", "4", "--gap", "600",
                        "--next", "same", "--next", "same", "--next", "same"});
        ASSERT_TRUE(Sim.Started());
        {
            CliProcess Batch(F.Batch({"--count", "3"}));
            ASSERT_TRUE(Batch.WaitForOutput("0400 ok", RUN_MS)) << Batch.Err().toStdString();
            if (Removed) {
                ASSERT_TRUE(QFile::remove(F.Log));
            } else {
                const QString Saved = WriteFile(F.Dir.path(), "saved.csv", HEADING + "\r\n");
                ASSERT_EQ(::rename(QFile::encodeName(Saved).constData(),
                                   QFile::encodeName(F.Log).constData()),
                          0);
            }
            const CliResult Ended = Batch.Finish(RUN_MS);
            ASSERT_TRUE(Ended.Finished);
            EXPECT_EQ(Ended.Status, 1) << Ended.Err.toStdString();
            EXPECT_TRUE(Ended.Err.contains("saved over, moved or removed by another program"))
                << Ended.Err.toStdString();
        }
        QStringList Recorded;
        for (const LogRow& Row : LogRows(F.Log)) Recorded << Row.NodeId + " " + Row.Outcome;
        EXPECT_EQ(Recorded, QStringList{"0400 ok"}) << "the row the new file lacked is in again";
        const CliResult Resumed = RunCli(F.Batch({"--count", "3", "--resume"}), {}, RUN_MS);
        EXPECT_TRUE(Resumed.Finished);
        QStringList Given;
        for (const QList<QByteArray>& Module : Sim.ReceivedByModule())
            for (const TModuleParams& Written : Writes(Module)) Given << NodeIdHex(Written);
        EXPECT_EQ(Given.size(), QSet<QString>(Given.begin(), Given.end()).size())
            << "an id written twice: " << Given.join(' ').toStdString();
    }
}

TEST(CliOneLog, ASecondRunOnTheLogIsRefusedAndSendsNothing) {
    LogFixture F;
    SimProcess Mine({"--link", "COM6", "--no-pace"});
    SimProcess Other({"--no-pace"});
    ASSERT_TRUE(Mine.Started());
    ASSERT_TRUE(Other.Started());
    CliProcess First(F.Batch({"--count", "2"}));
    ASSERT_TRUE(First.WaitForOutput("remove the module", 10000)) << First.Err().toStdString();
    const QByteArray Before = ReadFile(F.Log);
    const CliResult Second = RunCli({"batch", "--port", Other.Device(), "--from", F.Profile,
                                     "--node-id", "0400", "--log", F.Log, "--resume"});
    EXPECT_EQ(Second.Status, 1) << Second.Err.toStdString();
    EXPECT_TRUE(Second.Err.contains(F.Log) && Second.Err.contains("held by another run"))
        << Second.Err.toStdString();
    EXPECT_TRUE(Other.Received().isEmpty()) << "the refused run sent something";
    EXPECT_EQ(ReadFile(F.Log), Before) << "the refused run changed the log";
    First.Interrupt();
    First.Finish(5000);
}

struct BadLog {
    const char* Name;
    QByteArray Content;  // nothing: no file
    QString Said;
};

std::ostream& operator<<(std::ostream& Out, const BadLog& Case) { return Out << Case.Name; }

class CliBadLog : public testing::TestWithParam<BadLog> {};

// A log that cannot be read whole is refused as it is, naming its line: never half used.
TEST_P(CliBadLog, IsRefusedForAResumeAndLeftAsItIs) {
    const BadLog& Case = GetParam();
    LogFixture F;
    SimProcess Sim({"--link", "COM6", "--no-pace"});
    ASSERT_TRUE(Sim.Started());
    if (!Case.Content.isNull()) WriteFile(F.Dir.path(), "modules.csv", Case.Content);
    const CliResult Result = RunCli(F.Batch({"--resume"}));
    EXPECT_EQ(Result.Status, 2) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains(Case.Said)) << Result.Err.toStdString();
    EXPECT_TRUE(Sim.Received().isEmpty());
    if (Case.Content.isNull()) {
        EXPECT_FALSE(QFile::exists(F.Log)) << "a mistyped log was made";
    } else {
        EXPECT_EQ(ReadFile(F.Log), Case.Content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliBadLog,
    testing::Values(BadLog{"Missing", QByteArray(), "does not exist"},
                    BadLog{"UnbalancedQuote",
                           HEADING + "\nt,COM6,PW433,1.0,0400,,ok,\"hand edit,00000000,0000\n"
                                     "t,COM6,PW433,1.0,0401,,ok,,00000000,0000\n",
                           "line 2 opens a quote"},
                    BadLog{"AnotherNumberOfFields",
                           HEADING + "\nt,COM6,PW433,1.0,0400,,ok,,00000000,0000\nt,COM6,0401,ok\n",
                           "line 3 has 4 fields"},
                    // A hand edit: the id this row spends cannot be read, so it would be given.
                    BadLog{"ANodeIdThatIsNoNodeId",
                           HEADING + "\nt,COM6,PW433,1.0,0400,,ok,,00000000,0000\n"
                                     "t,COM6,PW433,1.0,04O1,,may hold,,00000000,0000\n",
                           "line 3 records the node id \"04O1\""},
                    BadLog{"AnOkRowWithoutItsNodeId",
                           HEADING + "\nt,COM6,PW433,1.0,,,ok,,00000000,0000\n",
                           "line 2 records the node id \"\""},
                    BadLog{"APlanRowThatIsNoNumber",
                           HEADING + "\nt,COM6,PW433,1.0,0400,two,ok,,00000000,0000\n",
                           "line 2 records the plan row \"two\""},
                    // Saved with a carriage return alone after each line: read as one torn row,
                    // the whole log would be taken out.
                    BadLog{"LinesEndingInACarriageReturnAlone",
                           HEADING + "\rt,COM6,PW433,1.0,0400,,ok,,00000000,0000\r",
                           "carriage return alone"}),
    [](const testing::TestParamInfo<BadLog>& Info) { return std::string(Info.param.Name); });

// A log saved again by a spreadsheet: CRLF line ends and a byte-order mark.
TEST(CliOneLog, ALogSavedWithCrlfAndAByteOrderMarkIsResumed) {
    LogFixture F;
    SimProcess Sim({"--link", "COM6", "--no-pace"});
    ASSERT_TRUE(Sim.Started());
    const QByteArray Saved = "\xEF\xBB\xBF" + HEADING +
                             "\r\nt,COM6,PW433,1.0,0400,,ok,,00000000,0000\r\n"
                             "t,COM6,PW433,1.0,0401,,may hold,,00000000,0000\r\n";
    WriteFile(F.Dir.path(), "modules.csv", Saved);
    const CliResult Result = RunCli(F.Batch({"--count", "2", "--resume"}), {}, RUN_MS);
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    EXPECT_EQ(NodeIdHex(Writes(Sim.Received()).value(0)), "0402")
        << "0400 is programmed and 0401 may be in a module";
    const QByteArray After = ReadFile(F.Log);
    EXPECT_TRUE(After.startsWith(Saved));
    EXPECT_TRUE(After.endsWith(",ok,,00000000,0000\r\n")) << "its line ends kept";
}

// Some editors and spreadsheets save a file without a line end after its last row: that row is
// whole, and stays, rather than being taken out as a row torn by a crash.
TEST(CliOneLog, ALastRowSavedWithoutItsLineEndIsKept) {
    const QByteArray Row = "t,COM6,PW433,1.0,0400,,ok,,00000000,0000";
    const struct {
        const char* Name;
        QByteArray Saved, Kept;
    } Cases[] = {
        {"LF", HEADING + "\n" + Row, HEADING + "\n" + Row + "\n"},
        {"CRLF", HEADING + "\r\n" + Row, HEADING + "\r\n" + Row + "\r\n"},
        {"CRLF cut before its LF", HEADING + "\r\n" + Row + "\r", HEADING + "\r\n" + Row + "\r\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LogFixture F;
        SimProcess Sim({"--link", "COM6", "--no-pace"});
        ASSERT_TRUE(Sim.Started());
        WriteFile(F.Dir.path(), "modules.csv", Case.Saved);
        const CliResult Result = RunCli(F.Batch({"--count", "2", "--resume"}), {}, RUN_MS);
        EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
        EXPECT_FALSE(Result.Err.contains("torn")) << Result.Err.toStdString();
        EXPECT_EQ(NodeIdHex(Writes(Sim.Received()).value(0)), "0401") << "0400 is programmed";
        const QByteArray After = ReadFile(F.Log);
        EXPECT_TRUE(After.startsWith(Case.Kept)) << After.toStdString();
        EXPECT_EQ(After.count('\n'), 3) << After.toStdString();
    }
}

// Cells from the module are written so that a spreadsheet takes them as text, and come back as
// they were.
TEST(CliOneLog, AFormulaFromTheModuleIsWrittenAsTextAndReadBackAsItWas) {
    LogFixture F;
    SimProcess Sim({"--link", "COM6", "--no-pace", "--model", "=HYPERLINK(\"http://x\"", "--next",
                    "same", "--leave-after", "4"});
    ASSERT_TRUE(Sim.Started());
    ASSERT_EQ(RunCli(F.Batch({"--count", "1"}), {}, RUN_MS).Status, 0);
    const QByteArray Log = ReadFile(F.Log);
    EXPECT_TRUE(Log.contains(",\"'=HYPERLINK(\"\"http://x\"\"\",")) << Log.toStdString();
    const CliResult Resumed = RunCli(F.Batch({"--count", "2", "--resume"}), {}, RUN_MS);
    EXPECT_EQ(Resumed.Status, 0) << Resumed.Err.toStdString();
    EXPECT_TRUE(Resumed.Err.contains("programmed before: 1")) << Resumed.Err.toStdString();
}

}  // namespace cli_resume
