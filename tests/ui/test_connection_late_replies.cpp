// A reply that comes after its request's wait has ended never makes a later request succeed: the
// window against a module that answers 0.55 to 3 s late, a write confirmed by reading it back only
// when a request before it went unanswered, and the presence check's rhythm with late replies.
#include <QCheckBox>
#include <QDeadlineTimer>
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

// Up to about 1.3 s the late reply is let come and dropped before the second request goes out;
// later ones reach the window in the middle of the second request's wait.
const LateCase LateCases[] = {
    {"DefaultThenSetAfter550", "btnDefault", "btnSet", 550},
    {"DefaultThenSetAfter1000", "btnDefault", "btnSet", 1000},
    {"DefaultThenSetAfter1500", "btnDefault", "btnSet", 1500},
    {"DefaultThenSetAfter3000", "btnDefault", "btnSet", 3000},
    {"SetThenDefaultAfter700", "btnSet", "btnDefault", 700},
    {"SetThenDefaultAfter1500", "btnSet", "btnDefault", 1500},
    {"SetThenDefaultAfter3000", "btnSet", "btnDefault", 3000},
    {"DefaultThenDefaultAfter1500", "btnDefault", "btnDefault", 1500},
    {"SetThenSetAfter550", "btnSet", "btnSet", 550},
    {"SetThenSetAfter1000", "btnSet", "btnSet", 1000},
    {"SetThenSetAfter1500", "btnSet", "btnSet", 1500},
    {"SetThenSetAfter3000", "btnSet", "btnSet", 3000},
    {"ReadThenSetAfter550", "btnRead", "btnSet", 550},
    {"ReadThenSetAfter1000", "btnRead", "btnSet", 1000},
    {"ReadThenSetAfter1500", "btnRead", "btnSet", 1500},
    {"ReadThenSetAfter3000", "btnRead", "btnSet", 3000},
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

    // Waits until the module has answered every request it received, and the last answer has
    // reached the window.
    void LetModuleCatchUp() {
        QElapsedTimer clock;
        clock.start();
        while (Sim->Sent().size() < Sim->Received().size() && clock.elapsed() < 15000)
            QTest::qWait(20);
        ASSERT_EQ(Sim->Sent().size(), Sim->Received().size()) << "the module fell behind";
        QTest::qWait(300);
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

    // Answering in time again, the module is heard again, and only its own reply counts: the
    // write, read back when the request before it went unanswered.
    ASSERT_TRUE(Sim->Control("delay 0"));
    ASSERT_NO_FATAL_FAILURE(LetModuleCatchUp());
    const int framesBefore = Sim->Received().size();
    Click("btnSet");
    EXPECT_EQ(Dialogs.Texts().value(2), "Successfully set!");
    EXPECT_EQ(Text("edtNodeID"), "00FF");
    const QList<QByteArray> frames = FramesAfter(framesBefore);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(Hex(frames.first()), Hex(WriteFrame(panelBefore)));
    EXPECT_EQ(Hex(frames.mid(1)), Hex(QList<QByteArray>(frames.size() - 1, CMD_READ)));
}

INSTANTIATE_TEST_SUITE_P(Window, LateReplyTest, ::testing::ValuesIn(LateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

namespace {

// Notes each tick of the presence timer as it comes, before the window's handler runs, and when
// the timer has its next tick due then. The ticks' due times are the timer's own rhythm: a busy
// machine delivers a tick late, but the next one stays due when it was.
class TickWatch : public QObject {
public:
    TickWatch(QTimer* Timer, const QElapsedTimer& Clock) : FTimer(Timer), FClock(Clock) {
        Timer->installEventFilter(this);
    }
    QList<qint64> Ticks;
    QList<qint64> NextDue;  // as each tick came

    qint64 DueNow() const { return FClock.elapsed() + FTimer->remainingTime(); }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Timer) {
            Ticks << FClock.elapsed();
            NextDue << DueNow();
        }
        return false;
    }

private:
    const QTimer* FTimer;
    const QElapsedTimer& FClock;
};

class PresenceRhythmTest : public ConnectionTest {
protected:
    // A coarse timer, as the presence check's is, may take 5 % of its 2 s either way.
    static constexpr qint64 LEEWAY_MS = 150;

    // Lets the window run until Count more ticks have been handled; gives how long the handler of
    // the last of them took (it runs inside the event processing of the wait).
    qint64 HandleTicks(TickWatch& Watch, int Count, const QElapsedTimer& Clock) {
        const qsizetype until = Watch.Ticks.size() + Count;
        const QDeadlineTimer deadline(30000);
        while (Watch.Ticks.size() < until && !deadline.hasExpired()) QTest::qWait(5);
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
    const qint64 beforeOpen = clock.elapsed();
    Click("btnOpen");
    ASSERT_EQ(Status(), "Device Found!");
    const qint64 afterOpen = clock.elapsed();
    const qint64 firstDue = watch.DueNow();
    EXPECT_GE(firstDue - 2000, beforeOpen - LEEWAY_MS) << "the first check 2 s after the open";
    EXPECT_LE(firstDue - 2000, afterOpen + LEEWAY_MS) << "the first check 2 s after the open";
    HandleTicks(watch, 2, clock);
    ASSERT_EQ(watch.Ticks.size(), 2);
    EXPECT_NEAR(watch.NextDue[0] - firstDue, 2000, LEEWAY_MS);
    EXPECT_NEAR(watch.NextDue[1] - watch.NextDue[0], 2000, LEEWAY_MS);

    // A READ right after a check (the frames are counted after it), answered a second late: the
    // next check still goes out at once, and fails in its own half-second, as the READ did.
    ASSERT_TRUE(Sim->Control("delay 1000"));
    QElapsedTimer read;
    read.start();
    Click("btnRead");
    const qint64 readTook = read.elapsed();
    ASSERT_EQ(Dialogs.Texts(), QStringList{"Operation failed!"});
    const int identifies = Sim->Received().count(CMD_IDENTIFY);
    EXPECT_EQ(identifies, 3) << "one at the open and one at each tick";
    const qint64 handled = HandleTicks(watch, 1, clock);
    ASSERT_EQ(watch.Ticks.size(), 3);
    EXPECT_NEAR(watch.NextDue[2] - watch.NextDue[1], 2000, LEEWAY_MS) << "the READ put it off";
    EXPECT_LT(handled, readTook + 250) << "the check waited for the line before it asked";
    EXPECT_EQ(Sim->Received().count(CMD_IDENTIFY), identifies + 1);
    EXPECT_EQ(Status(), "Device Not Found!") << "a module that does not answer in time is gone";
}

namespace {

struct ReadBackCase {
    const char* Name;
    QStringList Options;    // of the module, beyond the fixture's
    bool UnansweredBefore;  // a READ the module does not answer comes before the SET
    const char* Outcome;    // of the SET
    bool ReadBack;          // the SET's write is followed by a read
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.Name; }

const ReadBackCase ReadBackCases[] = {
    {"AfterAnAnsweredRequestTheWriteAlone", {}, false, "Successfully set!", false},
    {"AfterAnUnansweredRequestReadBack", {}, true, "Successfully set!", true},
    // The module says "OK" but keeps its old block.
    {"ReadBackOtherThanWritten", {"--ignore-writes"}, true, "Operation failed!", true},
    // Three replies: identification and read at the open, then the write's "OK".
    {"ReadBackUnanswered", {"--answers", "3"}, true, "Operation failed!", true},
};

class ReadBackTest : public ConnectionTest, public ::testing::WithParamInterface<ReadBackCase> {};

}  // namespace

// The "OK" to a write is confirmed by reading the block back only when a request before it went
// unanswered (its late "OK" could not be told from the write's own); only a block read back as
// written makes it a success, and only then does AUTO ADD step.
TEST_P(ReadBackTest, ConfirmsTheWriteOnlyAfterAnUnansweredRequest) {
    const ReadBackCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentified(c.Options));
    Find<QCheckBox>("cbAutoAdd")->setChecked(true);
    Window->ShowParams(SampleBlock());
    Find<QLineEdit>("edtNodeID")->setText("00FE");
    const TModuleParams written = Panel();
    if (c.UnansweredBefore) {
        ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
        Click("btnRead");
        ASSERT_EQ(Dialogs.Texts(), QStringList{"Operation failed!"});
        ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
    } else {
        Click("btnRead");
        ASSERT_TRUE(Dialogs.Texts().isEmpty());
        Window->ShowParams(written);
    }
    const int framesBefore = Sim->Received().size();

    Click("btnSet");

    EXPECT_EQ(Dialogs.Texts().value(c.UnansweredBefore ? 1 : 0), c.Outcome);
    const bool succeeded = QString::fromLatin1(c.Outcome) == "Successfully set!";
    EXPECT_EQ(Text("edtNodeID"), succeeded ? "00FF" : "00FE");
    QList<QByteArray> expected{WriteFrame(written)};
    if (c.ReadBack) expected << CMD_READ;
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(expected));
    if (!succeeded) return;

    // A confirmed write puts the line back in step: the next write is the write alone.
    const int framesBeforeNext = Sim->Received().size();
    Click("btnSet");
    EXPECT_EQ(Dialogs.Texts().last(), "Successfully set!");
    EXPECT_EQ(Text("edtNodeID"), "0100");
    EXPECT_EQ(FramesAfter(framesBeforeNext).size(), 1) << "no read after an answered write";
}

INSTANTIATE_TEST_SUITE_P(Window, ReadBackTest, ::testing::ValuesIn(ReadBackCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A restore cannot be read back against anything (the module's factory block is its own): after an
// unanswered request the line is brought in step by a read first, and a normal DEFAULT is the
// restore alone.
TEST_F(ConnectionTest, DefaultAfterAnUnansweredRequestReadsFirst) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified());
    for (const bool unansweredBefore : {false, true}) {
        SCOPED_TRACE(unansweredBefore ? "after an unanswered READ" : "after an answered READ");
        const qsizetype dialogsBefore = Dialogs.Texts().size();
        if (unansweredBefore) {
            ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
        }
        Click("btnRead");
        if (unansweredBefore) {
            ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
        }
        const int framesBefore = Sim->Received().size();

        Click("btnDefault");

        const QStringList shown =
            unansweredBefore ? QStringList{"Operation failed!", "Default parameters successfully!"}
                             : QStringList{"Default parameters successfully!"};
        EXPECT_EQ(Dialogs.Texts().mid(dialogsBefore), shown);
        const QList<QByteArray> expected = unansweredBefore
                                               ? QList<QByteArray>{CMD_READ, CMD_DEFAULT}
                                               : QList<QByteArray>{CMD_DEFAULT};
        EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(expected));
    }
}

// A presence check whose request goes out while a write's "OK" is still on its way (1.5 s late)
// takes that "OK": the module is there, but its model and version are not "OK".
TEST_F(ConnectionTest, ALateReplyAtThePresenceCheckLeavesModelAndVersion) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--control"}));
    ASSERT_TRUE(Sim->Control("delay 1500"));
    QElapsedTimer clock;
    clock.start();
    Click("btnSet");
    ASSERT_EQ(Dialogs.Texts(), QStringList{"Operation failed!"});
    QTest::qWait(int(std::max<qint64>(0, 1350 - clock.elapsed())));
    const int framesBefore = Sim->Received().size();

    Window->Timer1Timer();

    ASSERT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{CMD_IDENTIFY}));
    EXPECT_EQ(View().Status, "Device Found!") << "the module answered";
    EXPECT_EQ(Text("edtModel").toStdString(), Model.toStdString());
    EXPECT_EQ(Text("edtVer").toStdString(), Version.toStdString());
}
