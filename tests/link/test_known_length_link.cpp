// The command line's link on a raw pseudo-terminal, the test playing the module at moments it
// chooses: when a reply of known length ends, when one of unknown length ends, the deadline a reply
// must meet, a lost line, and the quiet it waits for before a request after a reply that may not
// have been whole. Durations are taken as the least of a few runs, which load only lengthens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "KnownLengthLink.h"
#include "PtyPair.h"
#include "protocol.h"

namespace {

const QByteArray BLOCK_REPLY = QByteArray::fromHex("14010307030201010000000000000D0A");

class KnownLengthLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.IsValid());
        ASSERT_TRUE(Link.OpenDevice(Pty.SlavePath()));
    }

    // A fresh start, without the quiet that a request waits for after an exchange whose reply
    // was not whole.
    void Reopen() {
        QTest::qWait(50);
        Pty.Read(0);
        ASSERT_TRUE(Link.OpenDevice(Pty.SlavePath()));
    }

    // Runs an exchange while the module side writes each piece at its moment (ms after the
    // request reached it). Gives the reply; Elapsed is how long the exchange took, LastWrite when
    // the last piece went out (both counted from the call).
    std::optional<QByteArray> Exchange(int ReplyLength,
                                       const std::vector<std::pair<int, QByteArray>>& Pieces,
                                       qint64* Elapsed = nullptr, qint64* LastWrite = nullptr) {
        QElapsedTimer clock;
        std::vector<std::unique_ptr<QTimer>> timers;
        for (const auto& [At, Bytes] : Pieces) {
            auto timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(At);
            QObject::connect(timer.get(), &QTimer::timeout, [this, &clock, LastWrite, B = Bytes] {
                if (LastWrite) *LastWrite = clock.elapsed();
                Pty.Write(B);
            });
            timers.push_back(std::move(timer));
        }
        // The moments count from the request's arrival, not from before the call: a test held up
        // between the two would otherwise answer early.
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!Pty.HasInput()) return;
            watch.stop();
            for (const auto& timer : timers) timer->start();
        });
        watch.start(1);
        clock.start();
        const std::optional<QByteArray> Reply = Link.Exchange(CMD_READ, ReplyLength);
        if (Elapsed) *Elapsed = clock.elapsed();
        Pty.Read(0);  // the request
        return Reply;
    }

    // The least time from the last piece written to the end of the exchange, over a few runs.
    qint64 LeastTimeAfterLastPiece(int ReplyLength, const QByteArray& Reply) {
        qint64 least = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 5; ++run) {
            qint64 elapsed = 0, last = 0;
            const std::optional<QByteArray> Got =
                Exchange(ReplyLength, {{5, Reply}}, &elapsed, &last);
            EXPECT_EQ(Got.value_or(QByteArray()), Reply);
            least = std::min(least, elapsed - last);
            Reopen();
        }
        return least;
    }

    PtyPair Pty;
    TKnownLengthLink Link;
};

}  // namespace

TEST_F(KnownLengthLinkTest, AReplyOfKnownLengthEndsAFewByteTimesAfterItsLastByte) {
    const qint64 After = LeastTimeAfterLastPiece(PARAMS_SIZE, BLOCK_REPLY);
    // About ten byte times at 9600 baud.
    EXPECT_GE(After, 9);
    EXPECT_LT(After, 18);
}

TEST_F(KnownLengthLinkTest, AReplyThatStopsShortEndsAfterTheSilence) {
    const qint64 After = LeastTimeAfterLastPiece(PARAMS_SIZE, BLOCK_REPLY.left(6));
    // The window's 100 ms.
    EXPECT_GE(After, 98);
    EXPECT_LT(After, 140);
}

// The window takes a reply whose last byte comes 400 ms after the request, and none later.
TEST_F(KnownLengthLinkTest, AReplyCountsOnlyWhenCompleteWithinTheWindowsWait) {
    EXPECT_EQ(Exchange(PARAMS_SIZE, {{250, BLOCK_REPLY}}).value_or(QByteArray()), BLOCK_REPLY);

    Reopen();
    qint64 Elapsed = 0;
    EXPECT_FALSE(Exchange(PARAMS_SIZE, {{600, BLOCK_REPLY}}, &Elapsed).has_value());
    EXPECT_EQ(Link.NoReply(), TKnownLengthLink::TNoReply::Silent);
    EXPECT_GE(Elapsed, 400);
    EXPECT_LT(Elapsed, 700) << "the wait ends at its deadline";

    // Begun in time but still coming after it: not a reply.
    Reopen();
    std::vector<std::pair<int, QByteArray>> Trickle;
    for (int i = 0; i < BLOCK_REPLY.size(); ++i)
        Trickle.push_back({330 + 8 * i, BLOCK_REPLY.mid(i, 1)});
    EXPECT_FALSE(Exchange(PARAMS_SIZE, Trickle).has_value());
    EXPECT_EQ(Link.NoReply(), TKnownLengthLink::TNoReply::Late);
}

TEST_F(KnownLengthLinkTest, ALostLineEndsTheWaitAtOnce) {
    QElapsedTimer clock;
    QTimer::singleShot(30, [this] { Pty.CloseMaster(); });
    clock.start();
    EXPECT_FALSE(Link.Exchange(CMD_READ, PARAMS_SIZE).has_value());
    EXPECT_LT(clock.elapsed(), 250);
    EXPECT_TRUE(Link.PortLost());
    EXPECT_EQ(Link.NoReply(), TKnownLengthLink::TNoReply::DeviceLost);
}

// Part of a reply, then the device hangs up (an adapter pulled in the middle of a reply): the
// device's going, not a short reply from the module.
TEST(KnownLengthLinkLoss, AReplyCutShortByTheLinesLossIsTheLinesLoss) {
    for (const int Length : {int(PARAMS_SIZE), 0}) {
        SCOPED_TRACE(Length);
        PtyPair Pty;
        TKnownLengthLink Link;
        ASSERT_TRUE(Pty.IsValid());
        ASSERT_TRUE(Link.OpenDevice(Pty.SlavePath()));
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!Pty.HasInput()) return;
            watch.stop();
            Pty.Write(BLOCK_REPLY.left(4));
            QTimer::singleShot(30, [&] { Pty.CloseMaster(); });
        });
        watch.start(1);
        QElapsedTimer clock;
        clock.start();
        const std::optional<QByteArray> Reply = Link.Exchange(CMD_READ, Length);
        EXPECT_FALSE(Reply.has_value()) << Reply.value_or(QByteArray()).toHex().toStdString();
        EXPECT_EQ(Link.NoReply(), TKnownLengthLink::TNoReply::DeviceLost);
        EXPECT_TRUE(Link.PortLost());
        EXPECT_LT(clock.elapsed(), 250) << "the hang-up ends the wait";
    }
}

// The rest of a reply that paused comes after the exchange has ended: the next request waits
// until the line has been quiet long enough and drops it, so it is never joined to its reply.
TEST_F(KnownLengthLinkTest, AfterAReplyOfUnknownLengthTheNextRequestWaitsForQuiet) {
    QElapsedTimer clock;
    clock.start();
    qint64 TailAt = 0;
    QTimer::singleShot(5, [this] { Pty.Write("PW43333_"); });
    QTimer::singleShot(250, [&] {
        TailAt = clock.elapsed();
        Pty.Write("SIM1.0\r\n");
    });
    EXPECT_EQ(Link.Exchange(CMD_IDENTIFY).value_or(QByteArray()), "PW43333_");
    Pty.Read(0);

    // The module answers the read as soon as it has it.
    qint64 RequestAt = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (RequestAt >= 0) return;
        const qint64 Now = clock.elapsed();
        if (Pty.Read(0).isEmpty()) return;
        RequestAt = Now;
        Pty.Write(BLOCK_REPLY);
    });
    poll.start(2);
    EXPECT_EQ(Link.Exchange(CMD_READ, PARAMS_SIZE).value_or(QByteArray()), BLOCK_REPLY);
    ASSERT_GT(TailAt, 0);
    ASSERT_GE(RequestAt, 0);
    EXPECT_GE(RequestAt - TailAt, 790);
    EXPECT_LT(RequestAt - TailAt, 1100);

    // After a whole reply of known length the next request goes out at once.
    RequestAt = -1;
    const qint64 Start = clock.elapsed();
    EXPECT_EQ(Link.Exchange(CMD_READ, PARAMS_SIZE).value_or(QByteArray()), BLOCK_REPLY);
    ASSERT_GE(RequestAt, 0);
    EXPECT_LT(RequestAt - Start, 50);
}

// A reply of unknown length that ends its line has nothing left to come: the read that follows
// an identification goes out at once. One that stopped before its line end still waits.
TEST_F(KnownLengthLinkTest, AfterAnIdentificationThatEndsItsLineTheNextRequestGoesOutAtOnce) {
    for (const bool EndsLine : {true, false}) {
        SCOPED_TRACE(EndsLine ? "ends its line" : "stops before its line end");
        Reopen();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(
            5, [this, EndsLine] { Pty.Write(EndsLine ? "PW433_SIM1.0\r\n" : "PW433_SIM1.0"); });
        ASSERT_TRUE(Link.Exchange(CMD_IDENTIFY).has_value());
        const qint64 IdentifyEnded = clock.elapsed();
        Pty.Read(0);

        qint64 RequestAt = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (RequestAt >= 0 || Pty.Read(0).isEmpty()) return;
            RequestAt = clock.elapsed();
            Pty.Write(BLOCK_REPLY);
        });
        poll.start(2);
        EXPECT_EQ(Link.Exchange(CMD_READ, PARAMS_SIZE).value_or(QByteArray()), BLOCK_REPLY);
        ASSERT_GE(RequestAt, 0);
        if (EndsLine)
            EXPECT_LT(RequestAt - IdentifyEnded, 200);
        else
            EXPECT_GE(RequestAt - IdentifyEnded, 700);
    }
}
