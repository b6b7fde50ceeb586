// A module whose block holds a code this program does not know: its block is never written back
// as the base of a write. write and batch name the field, the code and how to set it, end with
// status 2, and the module receives no write; once the field is given, the write goes through.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CliRun.h"
#include "SimProcess.h"
#include "protocol.h"

namespace {

struct UnknownCase {
    const char* Name;
    int Offset;               // of the field in the block
    int Code;                 // that the field does not know
    QString Said;             // in the message
    QStringList Setting;      // the option that sets the field
    QByteArray ProfileField;  // the same in a profile
};

std::ostream& operator<<(std::ostream& Out, const UnknownCase& Case) { return Out << Case.Name; }

std::vector<UnknownCase> UnknownCases() {
    return {
        {"Band", 1, 5, "Band holds code 5", {"--band", "868"}, R"("band_mhz": 868)"},
        {"RfRate",
         2,
         10,
         "RF data rate holds code 10",
         {"--rf-rate", "9600"},
         R"("rf_rate_bps": 9600)"},
        {"Power", 3, 8, "Power holds code 8", {"--power", "7"}, R"("power": 7)"},
        {"Baud", 4, 10, "Baud rate holds code 10", {"--baud", "9600"}, R"("baud_rate_bps": 9600)"},
        {"DataBits", 5, 0, "Data bits holds code 0", {"--data-bits", "8"}, R"("data_bits": 8)"},
        {"StopBits", 6, 3, "Stop bits holds code 3", {"--stop-bits", "1"}, R"("stop_bits": 1)"},
        {"Parity", 7, 4, "Parity holds code 4", {"--parity", "none"}, R"("parity": "none")"},
        {"Channel", 0, 41, "Channel holds code 41", {"--channel", "3"}, R"("channel": 3)"},
    };
}

QString BlockWith(int Offset, int Code) {
    TModuleParams Params;
    GetDefaultParams(Params);
    QByteArray Bytes = ParamsToBytes(Params);
    Bytes[Offset] = char(Code);
    return QString::fromLatin1(Bytes.toHex());
}

class CliUnknownCode : public testing::TestWithParam<UnknownCase> {};

}  // namespace

TEST_P(CliUnknownCode, WriteRefusesUntilTheFieldIsGiven) {
    const UnknownCase& Case = GetParam();
    SimProcess Sim({"--no-pace", "--block", BlockWith(Case.Offset, Case.Code)});
    ASSERT_TRUE(Sim.Started());
    // Another field than the unknown one: the module's own code would be written back.
    const QStringList Other =
        Case.Offset == 0 ? QStringList{"--power", "5"} : QStringList{"--channel", "3"};
    const CliResult Refused = RunCli(QStringList{"--port", Sim.Device(), "write"} + Other);
    EXPECT_EQ(Refused.Status, 2) << Refused.Err.toStdString();
    EXPECT_TRUE(Refused.Err.contains(Case.Said)) << Refused.Err.toStdString();
    EXPECT_TRUE(Refused.Err.contains(Case.Setting[0] + " ")) << Refused.Err.toStdString();
    EXPECT_TRUE(Refused.Err.contains("nothing was written")) << Refused.Err.toStdString();
    EXPECT_FALSE(Refused.Out.contains("Written")) << Refused.Out.toStdString();
    EXPECT_FALSE(WriteReceived(Sim)) << "the module received a write";

    const CliResult Written =
        RunCli(QStringList{"--port", Sim.Device(), "write"} + Other + Case.Setting);
    EXPECT_EQ(Written.Status, 0) << Written.Err.toStdString();
    EXPECT_TRUE(Written.Out.contains("Written and verified.")) << Written.Out.toStdString();
    EXPECT_TRUE(WriteReceived(Sim));
}

TEST_P(CliUnknownCode, BatchRefusesUntilTheProfileSetsTheField) {
    const UnknownCase& Case = GetParam();
    QTemporaryDir Dir;
    const QByteArray Other =
        Case.Offset == 0 ? QByteArray(R"("power": 5)") : QByteArray(R"("channel": 3)");
    const QString Without =
        WriteFile(Dir.path(), "without.json", R"({"format_version": 1, )" + Other + "}");
    const QString With =
        WriteFile(Dir.path(), "with.json",
                  R"({"format_version": 1, )" + Other + ", " + Case.ProfileField + "}");
    const QString Log = Dir.filePath("modules.csv");
    SimProcess Sim({"--no-pace", "--block", BlockWith(Case.Offset, Case.Code)});
    ASSERT_TRUE(Sim.Started());

    // The station refuses the module and waits for it to go; the run goes on until stopped.
    CliProcess Batch({"--port", Sim.Device(), "batch", "--from", Without, "--node-id", "0001",
                      "--count", "1", "--log", Log});
    EXPECT_TRUE(Batch.WaitForOutput("refused", 10000)) << Batch.Err().toStdString();
    Batch.Interrupt();
    const CliResult Refused = Batch.Finish(10000);
    EXPECT_EQ(Refused.Status, 1) << Refused.Out.toStdString() << Refused.Err.toStdString();
    EXPECT_EQ(Lines(QString::fromUtf8(ReadFile(Log))).size(), 2) << "one row for the module";
    const QString Key =
        QString::fromLatin1(Case.ProfileField.mid(1, Case.ProfileField.indexOf('"', 1) - 1));
    EXPECT_TRUE(Refused.Out.contains(Case.Said)) << Refused.Out.toStdString();
    EXPECT_TRUE(Refused.Out.contains(Key)) << Refused.Out.toStdString();
    EXPECT_TRUE(Refused.Out.contains("0 programmed")) << Refused.Out.toStdString();
    EXPECT_FALSE(WriteReceived(Sim)) << "the module received a write";
    EXPECT_TRUE(QString::fromUtf8(ReadFile(Log)).contains(Case.Said)) << "the log tells it too";

    const CliResult Written = RunCli(
        {"--port", Sim.Device(), "batch", "--from", With, "--node-id", "0001", "--count", "1"});
    EXPECT_EQ(Written.Status, 0) << Written.Out.toStdString() << Written.Err.toStdString();
    EXPECT_TRUE(WriteReceived(Sim));
}

INSTANTIATE_TEST_SUITE_P(Table, CliUnknownCode, testing::ValuesIn(UnknownCases()),
                         [](const testing::TestParamInfo<UnknownCase>& Info) {
                             return std::string(Info.param.Name);
                         });
