// Several stations at once: one module's trouble stays with that module, and the stations say
// that the next allocation is whichever module's that answers first.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include "CliLog.h"
#include "CliRun.h"
#include "SimProcess.h"

namespace cli_stations {

const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";
constexpr int RUN_MS = 20000;

// A default block whose band holds a code this program does not know.
QString UnknownBandBlock() {
    TModuleParams Params;
    GetDefaultParams(Params);
    QByteArray Bytes = ParamsToBytes(Params);
    Bytes[1] = char(5);
    return QString::fromLatin1(Bytes.toHex());
}

QStringList Series(int Port, const QStringList& More = {}) {
    return QStringList{"--link", QStringLiteral("COM%1").arg(Port), "--no-pace", "--leave-after",
                       "4"} +
           More;
}

TEST(CliStations, OneModulesUnknownCodeFailsThatModuleAloneAndTheOthersGoOn) {
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    SimProcess Odd({"--link", "COM6", "--no-pace", "--block", UnknownBandBlock()});
    SimProcess A(Series(7, {"--next", "same"}));
    SimProcess B(Series(8, {"--next", "same"}));
    for (SimProcess* Sim : {&Odd, &A, &B}) ASSERT_TRUE(Sim->Started());
    const CliResult Result =
        RunCli({"batch", "--port", "COM6", "--port", "COM7", "--port", "COM8", "--from", Profile,
                "--node-id", "0100", "--count", "4", "--log", Log},
               {}, RUN_MS);
    ASSERT_TRUE(Result.Finished) << Result.Err.toStdString();
    EXPECT_EQ(Result.Status, 1) << "a module was refused\n" << Result.Err.toStdString();
    int Refused = 0, Ok = 0;
    for (const LogRow& Row : LogRows(Log)) {
        Refused += Row.Outcome == "refused";
        Ok += Row.Outcome == "ok";
        EXPECT_TRUE(Row.Outcome != "refused" || Row.Port == "COM6") << Row.Port.toStdString();
    }
    EXPECT_EQ(Refused, 1) << "one row for the refused module";
    EXPECT_EQ(Ok, 4) << "the other stations went on";
    EXPECT_TRUE(Writes(Odd.Received()).isEmpty()) << "the refused module was written";
    EXPECT_TRUE(Result.Err.contains("node id 0100 is next on any port"))
        << "the stations share the next id\n"
        << Result.Err.toStdString();
}

// A module whose first reads are a boot banner and a short reply is read again and programmed
// once: one module, one row.
TEST(CliStations, AGarbledFirstReadIsReadAgainBeforeTheModuleIsJudged) {
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    SimProcess Sim({"--no-pace", "--first-reads", "424F4F540D0A:0102"});
    ASSERT_TRUE(Sim.Started());
    CliProcess Batch(
        {"batch", "--port", Sim.Device(), "--from", Profile, "--node-id", "0200", "--log", Log});
    ASSERT_TRUE(Batch.WaitForOutput("remove the module", RUN_MS)) << Batch.Err().toStdString();
    Batch.Interrupt();
    const CliResult Result = Batch.Finish(RUN_MS);
    const std::vector<LogRow> Rows = LogRows(Log);
    ASSERT_EQ(Rows.size(), 1u) << Result.Out.toStdString();
    EXPECT_EQ(Rows[0].Outcome, "ok") << Rows[0].Detail.toStdString();
    EXPECT_EQ(Writes(Sim.Received()).size(), 1);
}

struct StopWhileGarbled {
    const char* Name;
    int Signal;
    const char* Outcome;
    int Writes;
    int Status;
};

std::ostream& operator<<(std::ostream& Out, const StopWhileGarbled& Case) {
    return Out << Case.Name;
}

class CliStopWhileGarbled : public testing::TestWithParam<StopWhileGarbled> {};

// Stopped while the module in hand answers its first reads garbled: Ctrl+C still finishes it
// (read again, programmed); an end at once records it interrupted, nothing written. Neither
// takes a module that was never judged for a failed one.
TEST_P(CliStopWhileGarbled, TheModuleInHandIsFinishedOrInterruptedNeverFailed) {
    const StopWhileGarbled& Case = GetParam();
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    SimProcess Sim({"--no-pace", "--first-reads", "424F4F540D0A:0102"});
    ASSERT_TRUE(Sim.Started());
    CliProcess Batch(
        {"batch", "--port", Sim.Device(), "--from", Profile, "--node-id", "0200", "--log", Log});
    const QDeadlineTimer Deadline(RUN_MS);
    while (Sim.Received().isEmpty() && !Deadline.hasExpired()) QThread::msleep(5);
    ASSERT_FALSE(Sim.Received().isEmpty()) << Batch.Err().toStdString();
    Batch.Signal(Case.Signal);  // the garbled answer is followed by a wait for the line's quiet
    const CliResult Result = Batch.Finish(RUN_MS);
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Status, Case.Status) << Result.Err.toStdString();
    const std::vector<LogRow> Rows = LogRows(Log);
    ASSERT_EQ(Rows.size(), 1u) << Result.Out.toStdString();
    EXPECT_EQ(Rows[0].Outcome, Case.Outcome) << Rows[0].Detail.toStdString();
    EXPECT_EQ(Writes(Sim.Received()).size(), Case.Writes);
}

INSTANTIATE_TEST_SUITE_P(Table, CliStopWhileGarbled,
                         testing::Values(StopWhileGarbled{"CtrlC", SIGINT, "ok", 1, 0},
                                         StopWhileGarbled{"Sigterm", SIGTERM, "interrupted", 0, 1}),
                         [](const testing::TestParamInfo<StopWhileGarbled>& Info) {
                             return std::string(Info.param.Name);
                         });

}  // namespace cli_stations
