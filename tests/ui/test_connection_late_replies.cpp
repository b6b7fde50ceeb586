// A reply that comes after its request's wait has ended never counts for a later request: the
// window against a module that answers 0.55 to 1.0 s late, and the presence check's rhythm with it.
#include <QCheckBox>
#include <QElapsedTimer>

#include "test_connection_fixture.h"

namespace {

struct LateCase {
    const char* Name;
    const char* First;   // clicked first: its reply comes too late
    const char* Second;  // clicked while that late reply is on its way
    int DelayMs;         // of every reply
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.Name; }

const LateCase LateCases[] = {
    {"DefaultThenSetAfter550", "btnDefault", "btnSet", 550},
    {"DefaultThenSetAfter1000", "btnDefault", "btnSet", 1000},
    {"SetThenDefaultAfter700", "btnSet", "btnDefault", 700},
    {"SetThenSetAfter1000", "btnSet", "btnSet", 1000},
    {"ReadThenReadAfter550", "btnRead", "btnRead", 550},
    {"ReadThenReadAfter1000", "btnRead", "btnRead", 1000},
};

class LateReplyTest : public ConnectionTest, public ::testing::WithParamInterface<LateCase> {
protected:
    void OpenWithControl() {
        ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--control"}));
        Find<QLineEdit>("edtNodeID")->setText("00FE");
        Find<QCheckBox>("cbAutoAdd")->setChecked(true);
    }
};

}  // namespace

TEST_P(LateReplyTest, IsNeverTakenForTheNextRequest) {
    const LateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenWithControl());
    ASSERT_TRUE(Sim->Control(QStringLiteral("delay %1").arg(c.DelayMs)));
    const TModuleParams panelBefore = Panel();

    QElapsedTimer clock;
    clock.start();
    Click(c.First);
    // The second request goes out while the first one's reply is on its way: that reply reaches
    // the window (100 ms after its last byte) in the middle of the second one's wait.
    const qint64 lateArrival = c.DelayMs + 100;
    const qint64 secondAt = std::max<qint64>(clock.elapsed(), lateArrival - 250);
    QTest::qWait(int(secondAt - clock.elapsed()));
    Click(c.Second);

    EXPECT_EQ(Dialogs.Texts(), QStringList(2, "Operation failed!"))
        << "no reply came within its wait, so nothing succeeded";
    EXPECT_EQ(Text("edtNodeID"), "00FE") << "AUTO ADD steps only after a write answered in time";
    EXPECT_EQ(Panel(), panelBefore) << "no late block reaches the panel";
    EXPECT_EQ(View().Status, "Device Found!");

    // Answering in time again, the module is heard again, and only its own reply counts.
    ASSERT_TRUE(Sim->Control("delay 0"));
    const int framesBefore = Sim->Received().size();
    Click("btnSet");
    EXPECT_EQ(Dialogs.Texts().value(2), "Successfully set!");
    EXPECT_EQ(Text("edtNodeID"), "00FF");
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{WriteFrame(panelBefore)}));
}

INSTANTIATE_TEST_SUITE_P(Window, LateReplyTest, ::testing::ValuesIn(LateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

namespace {

// Notes each tick of the presence timer as it comes, before the window's handler runs.
class TickWatch : public QObject {
public:
    TickWatch(QObject* Timer, const QElapsedTimer& Clock) : FClock(Clock) {
        Timer->installEventFilter(this);
    }
    QList<qint64> Ticks;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Timer) Ticks << FClock.elapsed();
        return false;
    }

private:
    const QElapsedTimer& FClock;
};

class PresenceRhythmTest : public ConnectionTest {
protected:
    // Lets the window run until Count more ticks have been handled; gives how long the handler of
    // the last of them took (it runs inside the event processing of the wait).
    qint64 HandleTicks(TickWatch& Watch, int Count, const QElapsedTimer& Clock, int LimitMs) {
        const qsizetype until = Watch.Ticks.size() + Count;
        while (Watch.Ticks.size() < until && Clock.elapsed() < LimitMs) QTest::qWait(5);
        return Watch.Ticks.isEmpty() ? -1 : Clock.elapsed() - Watch.Ticks.last();
    }
};

}  // namespace

// The presence check asks the module every 2 s, and a request before it that got no reply does not
// put it off: a reply a second late has come and gone before the next check.
TEST_F(PresenceRhythmTest, ChecksEveryTwoSecondsAlsoAfterARequestAnsweredLate) {
    ASSERT_NO_FATAL_FAILURE(StartModule({"--control"}));
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    QElapsedTimer clock;
    clock.start();
    TickWatch watch(Timer(), clock);
    Click("btnOpen");
    ASSERT_EQ(Status(), "Device Found!");
    const qint64 opened = clock.elapsed();
    HandleTicks(watch, 2, clock, 6000);
    ASSERT_EQ(watch.Ticks.size(), 2);
    EXPECT_NEAR(watch.Ticks[0] - opened, 2000, 150);
    EXPECT_NEAR(watch.Ticks[1] - watch.Ticks[0], 2000, 150);
    const int identifies = Sim->Received().count(CMD_IDENTIFY);
    EXPECT_EQ(identifies, 3) << "one at the open and one at each tick";

    // A READ right after a check, answered a second late: the next check still goes out at once,
    // and fails in its own half-second.
    ASSERT_TRUE(Sim->Control("delay 1000"));
    Click("btnRead");
    ASSERT_EQ(Dialogs.Texts(), QStringList{"Operation failed!"});
    const qint64 handled = HandleTicks(watch, 1, clock, 9000);
    ASSERT_EQ(watch.Ticks.size(), 3);
    EXPECT_NEAR(watch.Ticks[2] - watch.Ticks[1], 2000, 150);
    EXPECT_LT(handled, 750) << "the check waited for the line before it asked";
    EXPECT_EQ(Sim->Received().count(CMD_IDENTIFY), identifies + 1);
    EXPECT_EQ(Status(), "Device Not Found!") << "a module that does not answer in time is gone";
}
