// Replies of fixed length end as soon as they are complete and the line has gone quiet for a
// moment; whatever else comes close behind still counts against them. Each case runs against the
// simulator pacing at 9600 baud, so that bytes arrive as they would on a real line.
#include <gtest/gtest.h>

#include "CliRun.h"
#include "SimProcess.h"

namespace {

const QString BLOCK = QStringLiteral("1401030703020101000000000000");

struct ReplyCase {
    const char* Name;
    QStringList Sim;      // simulator options besides its port
    QStringList Command;  // after "--port DEVICE"
    int Status;
    QString Said;          // in standard output (status 0) or standard error
    bool NoWrite = false;  // the module must receive no write
};

std::ostream& operator<<(std::ostream& Out, const ReplyCase& Case) { return Out << Case.Name; }

std::vector<ReplyCase> ReplyCases() {
    const QStringList Read{"read"};
    const QStringList Write{"write", "--channel", "5", "--no-verify"};
    const QStringList Verified{"write", "--channel", "5"};
    return {
        {"ReadExactBlock", {}, Read, 0, "Channel       20"},
        {"ReadOneByteLonger", {"--reply", "01=" + BLOCK + "000D0A"}, Read, 1, "17 bytes"},
        {"ReadMuchLonger", {"--reply", "01=" + BLOCK + BLOCK + "0D0A"}, Read, 1, "30 bytes"},
        {"ReadOneByteShorter", {"--reply", "01=" + BLOCK.left(26) + "0D0A"}, Read, 1, "15 bytes"},
        {"ReadOnlyTheTrailingBytes", {"--reply", "01=0D0A"}, Read, 1, "2 bytes"},
        // A pause shorter than the 100 ms of silence that ends a reply joins the two halves; a
        // longer one ends the reply after its first half, as in the window.
        // The adapter pulled in the middle of the reply: its device went, whatever came before.
        {"ReadCutShortByAHangUp",
         {"--reply", "01=14010307", "--hangup-after", "1"},
         Read,
         1,
         "went away (unplugged or hung up)"},
        {"ReadSplitByShortPause", {"--split", "60"}, Read, 0, "Channel       20"},
        {"ReadSplitByLongPause", {"--split", "250"}, Read, 1, "8 bytes"},
        {"WriteOk", {}, Write, 0, "Written (not read back)."},
        {"WriteLowerCaseOk", {"--ok", "ok"}, Write, 0, "Written (not read back)."},
        {"WriteOkWithMoreCharacters", {"--ok", "OKAY"}, Write, 1, "\"OKAY\""},
        {"WriteOkThenOneMoreByte", {"--reply", "03=4F4B0D0A58"}, Write, 1, "\"OK\\x0d\""},
        {"WriteOnlyO", {"--reply", "03=4F0D0A"}, Write, 1, "\"O\""},
        {"WriteOkSplitByShortPause", {"--split", "60"}, Verified, 0, "Written and verified."},
        // The read's reply ends after its first half: nothing is written from it, and its rest
        // is not taken for anything else.
        {"WriteOkSplitByLongPause",
         {"--split", "250"},
         Write,
         1,
         "pelliwend-cli: The module answered the read with 8 bytes where a parameter block takes "
         "16; nothing was taken from it.\n",
         true},
        // Four more bytes 2 ms behind "OK" CR LF belong to the reply; 40 ms behind, the reply
        // has already ended (the window, waiting 100 ms, would have taken them in).
        {"WriteOkAndBytesCloseBehind",
         {"--reply", "03=4F4B0D0A58585858", "--split", "2"},
         Write,
         1,
         "\"OK\\x0d\\x0aXX\""},
        {"WriteOkAndBytesLongAfter",
         {"--reply", "03=4F4B0D0A58585858", "--split", "40"},
         Write,
         0,
         "Written (not read back)."},
        {"IdentifySplitByShortPause", {"--split", "60"}, {"identify"}, 0, "Model         PW433"},
    };
}

class CliEarlyEnd : public testing::TestWithParam<ReplyCase> {};

}  // namespace

TEST_P(CliEarlyEnd, GivesTheRightOutcome) {
    const ReplyCase& Case = GetParam();
    SimProcess Sim(Case.Sim);
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli(QStringList{"--port", Sim.Device()} + Case.Command);
    EXPECT_EQ(Result.Status, Case.Status) << Result.Out.toStdString() << Result.Err.toStdString();
    const QString& Where = Case.Status == 0 ? Result.Out : Result.Err;
    EXPECT_TRUE(Where.contains(Case.Said))
        << "\"" << Case.Said.toStdString() << "\" missing from: " << Where.toStdString();
    if (Case.NoWrite) {
        EXPECT_FALSE(WriteReceived(Sim)) << "the module received a write";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliEarlyEnd, testing::ValuesIn(ReplyCases()),
                         [](const testing::TestParamInfo<ReplyCase>& Info) {
                             return std::string(Info.param.Name);
                         });
