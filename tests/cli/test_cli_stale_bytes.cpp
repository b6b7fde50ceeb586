// A reply that pauses longer than the silence that ends a reply: its rest comes after the exchange
// has ended, and must never be joined to the reply of the next request. The identification replies
// here are made so that their rest, alone or with the first half of the read's reply, adds up to a
// parameter block whose every code is valid: joined, it would be written back to the module.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include "CliRun.h"
#include "SimProcess.h"
#include "protocol.h"

namespace {

// 8 bytes of text, then the first 8 bytes of a block (channel 9, 868 MHz, ...): its rest joins
// the first half of the read's reply to a whole block.
const QByteArray HALF_BLOCK_TAIL = "PW433_SI" + QByteArray::fromHex("0903030703020101");
// 16 bytes of text, then a whole block with its CR LF: its rest alone is a read's reply.
const QByteArray WHOLE_BLOCK_TAIL =
    "PW433_SIM1.0abcd" + QByteArray::fromHex("09030307030201010A1B2C3DDEAD0D0A");
// The simulator's own identification of 15 bytes: 7 and 8.
const QStringList FIFTEEN_BYTES = {"--model", "PW4333"};

struct StaleCase {
    const char* Name;
    QStringList Sim;
    int SplitMs;
};

std::ostream& operator<<(std::ostream& Out, const StaleCase& Case) { return Out << Case.Name; }

std::vector<StaleCase> StaleCases() {
    const auto Reply = [](const QByteArray& Bytes) {
        return QStringList{"--reply", "AA=" + QString::fromLatin1(Bytes.toHex())};
    };
    return {
        {"RestAndHalfAReadMakeABlock", Reply(HALF_BLOCK_TAIL), 250},
        {"RestAloneIsABlock", Reply(WHOLE_BLOCK_TAIL), 250},
        {"RestAfterAShorterPause", Reply(HALF_BLOCK_TAIL), 150},
        {"FifteenByteIdentification", FIFTEEN_BYTES, 250},
        {"RestLongAfterTheWait", Reply(HALF_BLOCK_TAIL), 700},
    };
}

class CliStaleBytes : public testing::TestWithParam<StaleCase> {
protected:
    void StartSim() {
        const StaleCase& Case = GetParam();
        Sim = std::make_unique<SimProcess>(QStringList{"--split", QString::number(Case.SplitMs)} +
                                           Case.Sim);
        ASSERT_TRUE(Sim->Started());
    }
    std::unique_ptr<SimProcess> Sim;
};

}  // namespace

TEST_P(CliStaleBytes, WriteAndDefaultSendNoWrite) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const CliResult Write = RunCli({"--port", Sim->Device(), "write", "--channel", "5"});
    EXPECT_EQ(Write.Status, 1) << Write.Out.toStdString() << Write.Err.toStdString();
    EXPECT_TRUE(Write.Err.contains("answered the read with 8 bytes")) << Write.Err.toStdString();
    EXPECT_FALSE(WriteReceived(*Sim)) << "a write went to the module";

    ASSERT_NO_FATAL_FAILURE(StartSim());  // not still busy with the last reply
    const CliResult Default = RunCli({"--port", Sim->Device(), "default"});
    EXPECT_EQ(Default.Status, 1) << Default.Out.toStdString() << Default.Err.toStdString();
    EXPECT_TRUE(Default.Err.contains("did not confirm the restore")) << Default.Err.toStdString();
    EXPECT_FALSE(WriteReceived(*Sim)) << "a write went to the module";
}

// The batch identifies the module first: the rest of that reply must be let go before the read.
TEST_P(CliStaleBytes, BatchSendsNoWrite) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    QTemporaryDir Dir;
    const QString Profile =
        WriteFile(Dir.path(), "profile.json", R"({"format_version": 1, "power": 5})");
    const QString Log = Dir.filePath("modules.csv");
    CliProcess Batch({"--port", Sim->Device(), "batch", "--from", Profile, "--node-id", "0001",
                      "--count", "1", "--log", Log});
    QDeadlineTimer Deadline(15000);
    while (Lines(QString::fromUtf8(ReadFile(Log))).size() < 2 && !Deadline.hasExpired())
        QTest::qWait(20);
    const QStringList Rows = Lines(QString::fromUtf8(ReadFile(Log)));
    ASSERT_EQ(Rows.size(), 2) << "the module was not recorded";
    EXPECT_TRUE(Rows[1].contains(",failed,")) << Rows[1].toStdString();
    EXPECT_TRUE(Rows[1].contains("answered the read with 8 bytes")) << Rows[1].toStdString();
    Batch.Interrupt();
    const CliResult Result = Batch.Finish(5000);
    EXPECT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Status, 1) << Result.Err.toStdString();
    EXPECT_FALSE(WriteReceived(*Sim)) << "a write went to the module";
}

INSTANTIATE_TEST_SUITE_P(Table, CliStaleBytes, testing::ValuesIn(StaleCases()),
                         [](const testing::TestParamInfo<StaleCase>& Info) {
                             return std::string(Info.param.Name);
                         });
