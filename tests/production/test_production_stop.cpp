// A run stopped at once, before its station has looked at its port: what the summary and the exit
// status tell of the port then.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "ProductionRun.h"
#include "PtyPair.h"

namespace {

struct StopCase {
    const char* Name;
    bool PortThere;
    int Status;
    const char* Tail;  // of the station's summary line, after its port
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Name; }

const StopCase StopCases[] = {
    // The user saw the station wait for a module: the port was there, and a stop is no failure.
    {"PortThere", true, 0, ": 0 programmed, 0 failed."},
    {"PortMissing", false, 1, ": 0 programmed, 0 failed; the port never came."},
};

class StoppedAtOnce : public ::testing::TestWithParam<StopCase> {};

}  // namespace

TEST_P(StoppedAtOnce, TellsWhetherThePortWasThere) {
    const StopCase& c = GetParam();
    PtyPair Pty;
    ASSERT_TRUE(Pty.IsValid());
    QTemporaryDir Dir;
    TRunSettings Settings;
    Settings.Ports = {c.PortThere ? Pty.SlavePath() : Dir.filePath("ttyGone")};
    Settings.FirstNodeId = 1;
    // Repeated: whether the station's thread has looked at the port when the stop comes is up to
    // the scheduler, and the outcome must not depend on it.
    for (int Round = 0; Round < 20; ++Round) {
        SCOPED_TRACE(Round);
        TProductionRun Run(Settings);
        ASSERT_TRUE(Run.Start()) << Run.StartError().toStdString();
        Run.RequestStop();
        if (!Run.IsFinished()) {
            QEventLoop Loop;
            QObject::connect(&Run, &TProductionRun::Finished, &Loop, &QEventLoop::quit);
            QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
            Loop.exec();
        }
        ASSERT_TRUE(Run.IsFinished());
        EXPECT_EQ(Run.ExitStatus(), c.Status);
        const QStringList Summary = Run.SummaryLines();
        ASSERT_FALSE(Summary.isEmpty());
        EXPECT_EQ(Summary.first().toStdString(), (Settings.Ports.first() + c.Tail).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Run, StoppedAtOnce, ::testing::ValuesIn(StopCases),
                         [](const auto& info) { return std::string(info.param.Name); });
