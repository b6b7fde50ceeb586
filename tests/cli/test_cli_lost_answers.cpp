// A write whose answer is lost: the module may have stored it. Whatever became of the answer, no
// node id ends up in two modules: a module that holds the write is recorded "ok" (its answer lost)
// or "may hold" its id, which is then never given again, and the next module gets the next id.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "CliLog.h"
#include "CliRun.h"
#include "SimProcess.h"

namespace cli_lost_answers {

const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";
constexpr int RUN_MS = 30000;

struct LostAnswer {
    const char* Name;
    QStringList FirstModule;  // the first module's faults (the others answer as they should)
    const char* Next;         // the modules after it
    const char* Outcome;      // of the first module's row
    const char* Detail;       // in its detail
    const char* NextId;       // what the second module gets
};

std::ostream& operator<<(std::ostream& Out, const LostAnswer& Case) { return Out << Case.Name; }

class CliLostAnswer : public testing::TestWithParam<LostAnswer> {};

TEST_P(CliLostAnswer, NoIdEndsUpInTwoModules) {
    const LostAnswer& Case = GetParam();
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "profile.json", PROFILE);
    const QString Log = Dir.filePath("modules.csv");
    // Module after module on COM6, each on a device of its own; two more after the first.
    SimProcess Sim(QStringList{"--link", "COM6", "--no-pace", "--leave-after", "4"} +
                   Case.FirstModule + QStringList{"--next", Case.Next, "--next", Case.Next});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"batch", "--port", "COM6", "--from", Profile, "--node-id",
                                     "0100", "--count", "2", "--log", Log},
                                    {}, RUN_MS);
    ASSERT_TRUE(Result.Finished) << Result.Err.toStdString();
    const std::vector<LogRow> Rows = LogRows(Log);
    ASSERT_GE(Rows.size(), 2u) << Result.Out.toStdString() << Result.Err.toStdString();
    EXPECT_EQ(Rows[0].NodeId, "0100");
    EXPECT_EQ(Rows[0].Outcome, Case.Outcome) << Rows[0].Detail.toStdString();
    EXPECT_TRUE(Rows[0].Detail.contains(Case.Detail)) << Rows[0].Detail.toStdString();
    EXPECT_EQ(Rows[1].NodeId, Case.NextId);
    EXPECT_EQ(Rows[1].Outcome, "ok");

    // What each module holds now: the last write it took, when it stored it.
    const QList<QList<QByteArray>> Modules = Sim.ReceivedByModule();
    std::set<QString> Held;
    for (int m = 0; m < Modules.size(); ++m) {
        const QList<TModuleParams> Taken = Writes(Modules[m]);
        if (Taken.isEmpty()) continue;
        EXPECT_EQ(Taken.size(), 1) << "module " << m + 1 << " was written twice";
        const bool Stored = m > 0 || QString(Case.Outcome) != "failed";
        if (Stored) {
            EXPECT_TRUE(Held.insert(NodeIdHex(Taken.last())).second)
                << "node id " << NodeIdHex(Taken.last()).toStdString() << " is in two modules";
        }
    }
    if (QString(Case.Outcome) == "may hold") {
        for (const LogRow& Row : Rows)
            EXPECT_TRUE(Row.Outcome != "ok" || Row.NodeId != "0100") << "0100 was given again";
    }
    EXPECT_EQ(Result.Status, QString(Case.Outcome) == "ok" ? 0 : 1) << Result.Err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliLostAnswer,
    testing::Values(
        LostAnswer{"SilentAfterStoring",
                   {"--silent-after-write"},
                   "same",
                   "may hold",
                   "it may hold node id 0100, which is not given again",
                   "0101"},
        LostAnswer{"OkLate", {"--late-ok", "500"}, "same", "ok", "so its answer was lost", "0101"},
        LostAnswer{"LineGoneBeforeTheAnswer",
                   {"--hangup-after-write"},
                   "same",
                   "may hold",
                   "went away",
                   "0101"},
        LostAnswer{"LineGoneBetweenOkAndReadBack",
                   {"--leave-after", "2"},
                   "leave-after=4",
                   "may hold",
                   "read back: The device",
                   "0101"},
        LostAnswer{"LineGoneRightAfterTheReadBack",
                   {"--leave-after", "3"},
                   "leave-after=4",
                   "ok",
                   "",
                   "0101"},
        LostAnswer{"AnswerNotOkButStored", {"--ok", "NO"}, "same", "ok", "answered \"NO\"", "0101"},
        // Shown not to hold the write: its id goes to the next module.
        LostAnswer{"AnswerNotOkAndNotStored",
                   {"--ok", "NO", "--ignore-writes"},
                   "same",
                   "failed",
                   "it still holds the block it had",
                   "0100"}),
    [](const testing::TestParamInfo<LostAnswer>& Info) { return std::string(Info.param.Name); });

}  // namespace cli_lost_answers
