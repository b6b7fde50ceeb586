// When the links let the line go quiet before a request, and when they must not: after each kind of
// exchange whose reply was not whole the next request waits, and whatever came meanwhile is
// dropped; a line that keeps talking is never taken as quiet; a block that came unasked while the
// link was idle is no part of the next reply; and the window's link waits only once after a
// request that got no answer. The test plays the module on a raw pseudo-terminal, or runs the
// simulator for the window's link.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "KnownLengthLink.h"
#include "LineQuiet.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "UComm.h"
#include "protocol.h"

namespace {

const QByteArray PROBE_BLOCK = QByteArray::fromHex("14010307030201010000000000000D0A");
const QByteArray PROBE_OTHER_BLOCK = QByteArray::fromHex("0203050207030203A1B2C3D412340D0A");

// The module's side: answers each request with the bytes Answer gives for it (counting from 1),
// at the moment it arrives; records when each request came (ms on Clock).
class ScriptedModule {
public:
    ScriptedModule(PtyPair& Pty, const QElapsedTimer& Clock) : FPty(Pty), FClock(Clock) {
        FPoll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            if (!FPty.HasInput()) return;
            FPty.Read(0);
            Requests.push_back(FClock.elapsed());
            const QByteArray Reply = Answer ? Answer(int(Requests.size())) : QByteArray();
            if (!Reply.isEmpty()) FPty.Write(Reply);
        });
        FPoll.start(1);
    }

    std::function<QByteArray(int)> Answer;
    std::vector<qint64> Requests;

private:
    PtyPair& FPty;
    const QElapsedTimer& FClock;
    QTimer FPoll;
};

// Writes Bytes to the line At ms from now, while the link's thread processes events.
void WriteAfter(PtyPair& Pty, int At, const QByteArray& Bytes) {
    QTimer::singleShot(At, Qt::PreciseTimer, [&Pty, Bytes] { Pty.Write(Bytes); });
}

}  // namespace

// After an exchange whose reply was not whole (none at all, one still coming at its deadline, one
// longer than its length) the next request waits until the line has been quiet, and the rest of
// that answer, coming meanwhile, is dropped: the next reply is only its own. After a whole reply
// the next request goes out at once.
TEST(KnownLengthLinkQuiet, TheNextRequestWaitsAfterEveryReplyThatWasNotWhole) {
    struct Case {
        const char* What;
        std::vector<std::pair<int, QByteArray>> FirstAnswer;  // ms after the first request
        bool FirstIsReply;
        bool NextWaits;
    };
    std::vector<std::pair<int, QByteArray>> Trickle;
    for (int i = 0; i < PROBE_BLOCK.size(); ++i)
        Trickle.push_back({330 + 8 * i, PROBE_BLOCK.mid(i, 1)});
    Trickle.push_back({600, "late"});
    const std::vector<Case> Cases = {
        {"no answer", {{600, PROBE_BLOCK}}, false, true},
        {"an answer still coming at its deadline", Trickle, false, true},
        {"an answer longer than its length",
         {{5, PROBE_BLOCK + "ZZ"}, {200, "rest\r\n"}},
         true,
         true},
        {"a whole answer", {{5, PROBE_BLOCK}}, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        PtyPair Pty;
        ASSERT_TRUE(Pty.IsValid());
        TKnownLengthLink Link;
        ASSERT_TRUE(Link.OpenDevice(Pty.SlavePath()));
        QElapsedTimer Clock;
        Clock.start();
        ScriptedModule M(Pty, Clock);
        M.Answer = [&](int Request) {
            if (Request == 1)
                for (const auto& [At, Bytes] : C.FirstAnswer) WriteAfter(Pty, At, Bytes);
            // The second answer comes a little after its request, so that anything of the first
            // answer let through before it would lead it.
            if (Request == 2) WriteAfter(Pty, 30, PROBE_OTHER_BLOCK);
            return QByteArray();
        };
        EXPECT_EQ(Link.Exchange(CMD_READ, PARAMS_SIZE).has_value(), C.FirstIsReply);
        const qint64 FirstEnded = Clock.elapsed();
        EXPECT_EQ(Link.Exchange(CMD_READ, PARAMS_SIZE).value_or("(none)"), PROBE_OTHER_BLOCK);
        ASSERT_EQ(M.Requests.size(), 2u);
        if (C.NextWaits)
            EXPECT_GE(M.Requests[1] - FirstEnded, LATE_REPLY_QUIET_MS - 100);
        else
            EXPECT_LT(M.Requests[1] - FirstEnded, LATE_REPLY_QUIET_MS / 4);
    }
}

// A module that keeps talking after an unanswered request: the line never goes quiet, the next
// request is not sent at all, and the link says why.
TEST(KnownLengthLinkQuiet, ALineThatNeverGoesQuietIsNotTakenAsQuiet) {
    PtyPair Pty;
    ASSERT_TRUE(Pty.IsValid());
    TKnownLengthLink Link;
    ASSERT_TRUE(Link.OpenDevice(Pty.SlavePath()));
    EXPECT_FALSE(Link.Exchange(CMD_READ, PARAMS_SIZE).has_value());
    Pty.Read(0);
    QTimer Chatter;
    QObject::connect(&Chatter, &QTimer::timeout, [&] { Pty.Write("x"); });
    Chatter.start(50);
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(Link.Exchange(CMD_READ, PARAMS_SIZE).has_value());
    EXPECT_EQ(Link.NoReply(), TKnownLengthLink::TNoReply::LineBusy);
    EXPECT_GE(Clock.elapsed(), LATE_REPLY_LIMIT_MS - 100);
    Chatter.stop();
    EXPECT_FALSE(Pty.HasInput()) << "the request was sent into a line that was still talking";
}

// Bytes the module sent unasked while the link was idle have been framed into a block that waits
// in the thread's queue: they belong to no request, and the next reply is only its own.
TEST(KnownLengthLinkQuiet, ABlockQueuedWhileIdleIsNoPartOfTheNextReply) {
    PtyPair Pty;
    ASSERT_TRUE(Pty.IsValid());
    TKnownLengthLink Link;
    ASSERT_TRUE(Link.OpenDevice(Pty.SlavePath()));
    QElapsedTimer Clock;
    Clock.start();
    ScriptedModule M(Pty, Clock);
    M.Answer = [](int) { return PROBE_BLOCK; };
    ASSERT_EQ(Link.Exchange(CMD_READ, PARAMS_SIZE).value_or("(none)"), PROBE_BLOCK);

    Pty.Write("NOISE");
    // No events are processed meanwhile: the serial thread frames the bytes and queues the block.
    QThread::msleep(100);
    EXPECT_EQ(Link.Exchange(CMD_READ, PARAMS_SIZE).value_or("(none)"), PROBE_BLOCK);
}

// The window's link: after a request that got no answer, the next one lets the line go quiet
// first; once an answer has come, requests go out at once again.
TEST(WindowLinkQuiet, OnlyTheRequestAfterAnUnansweredOneWaitsForQuiet) {
    TempPorts Ports;
    SimProcess Sim({"--no-pace", "--control"});
    ASSERT_TRUE(Sim.Started());
    Ports.Link(1, Sim.Device());
    TKVComm Link;
    ASSERT_TRUE(Link.Open(1));
    ASSERT_TRUE(Sim.Control("silent"));
    EXPECT_FALSE(Link.SendCommand(CMD_IDENTIFY));
    ASSERT_TRUE(Sim.Control("answer"));

    QElapsedTimer Clock;
    Clock.start();
    EXPECT_TRUE(Link.SendCommand(CMD_IDENTIFY));
    EXPECT_GE(Clock.elapsed(), LATE_REPLY_QUIET_MS - 300) << "the first request after did not wait";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Clock.restart();
        EXPECT_TRUE(Link.SendCommand(CMD_IDENTIFY));
        // The reply ends with the window's 100 ms of silence; waiting for quiet takes 800 more.
        EXPECT_LT(Clock.elapsed(), LATE_REPLY_QUIET_MS / 2);
    }
}
