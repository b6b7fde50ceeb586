// A module programmed and left on a port that stays is looked at until it goes. One look it leaves
// unanswered (a module busy storing, a driver's hiccup) is not its going, nor are two with an
// answer between them: it gets one row and one id. Two unanswered in a row are its going: when it
// answers again it is taken up as a module that came, found to hold this run's profile, and not
// written again. pelliwend-cli batch against a simulated module that misses looks (--miss).
#include <gtest/gtest.h>

#include "CliLog.h"
#include "CliRun.h"
#include "SimProcess.h"

namespace cli_module_going {

const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";
constexpr int RUN_MS = 30000;

struct MissedLooks {
    const char* Name;
    QStringList Misses;  // the first module's --miss stretches, counted from its identification
    int Missed;          // the requests it leaves unanswered in all
    bool TakenForGone;
};

std::ostream& operator<<(std::ostream& Out, const MissedLooks& Case) { return Out << Case.Name; }

class CliModuleGoing : public testing::TestWithParam<MissedLooks> {};

TEST_P(CliModuleGoing, TwoLooksInARowWithoutAnAnswerAreItsGoing) {
    const MissedLooks& Case = GetParam();
    BatchFolder F(PROFILE);
    // The read, write, read back and identification are the first module's first four replies;
    // the station's looks for it to go come after them. It leaves (its port goes) after ten,
    // misses counted: by then it has answered a look again, or been taken up again and answered
    // that module's read and identification and a look. The second gets the second id.
    QStringList Options{"--link", "COM6", "--no-pace", "--leave-after", "10"};
    for (const QString& Miss : Case.Misses) Options << "--miss" << Miss;
    SimProcess Sim(Options + QStringList{"--next", "leave-after=4"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"batch", "--port", "COM6", "--from", F.Profile, "--node-id",
                                     "0100", "--count", "2", "--log", F.Log},
                                    {}, RUN_MS);
    ASSERT_TRUE(Result.Finished) << Result.Out.toStdString() << Result.Err.toStdString();
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();

    const QStringList Logged = Sim.LogLines();
    EXPECT_EQ(Logged.filter("## miss").size(), Case.Missed)
        << "the station's looks did not meet the misses:\n"
        << Logged.join('\n').toStdString();
    std::vector<std::string> Rows;
    for (const LogRow& Row : LogRows(F.Log))
        Rows.push_back((Row.NodeId + " " + Row.Outcome).toStdString());
    if (Case.TakenForGone)
        EXPECT_EQ(Rows, (std::vector<std::string>{"0100 ok", "0100 already programmed", "0101 ok"}))
            << "the missed looks in a row were not taken for the module's going";
    else
        EXPECT_EQ(Rows, (std::vector<std::string>{"0100 ok", "0101 ok"}))
            << "the module was taken for gone while it stayed";
    const QList<QList<QByteArray>> Modules = Sim.ReceivedByModule();
    ASSERT_EQ(Modules.size(), 2) << Logged.join('\n').toStdString();
    EXPECT_EQ(Writes(Modules[0]).size(), 1) << "the first module was written again";
    EXPECT_EQ(Writes(Modules[1]).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliModuleGoing,
    testing::Values(MissedLooks{"OneLookMissed", {"4:1"}, 1, false},
                    MissedLooks{"TwoMissedWithAnAnswerBetween", {"4:1", "6:1"}, 2, false},
                    MissedLooks{"TwoLooksMissed", {"4:2"}, 2, true},
                    // The third falls on the station's first look for a module to come.
                    MissedLooks{"ThreeMissed", {"4:3"}, 3, true}),
    [](const testing::TestParamInfo<MissedLooks>& Info) { return std::string(Info.param.Name); });

}  // namespace cli_module_going
