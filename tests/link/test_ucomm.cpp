// The request/reply link against the simulated module and a raw pseudo-terminal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "HexLiteral.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "UComm.h"

namespace {

QString HexOf(const QByteArray& Bytes) { return QString::fromLatin1(Bytes.toHex()); }

QString ReplyOf(const TKVComm& Link) {
    QString Text;
    Link.GetReplyText(Text);
    return Text;
}

class LinkTest : public ::testing::Test {
protected:
    // Starts a simulator linked as COM<Port>; the test keeps it for its whole run.
    SimProcess& StartSim(const QStringList& Options, int Port = 1) {
        sims.push_back(std::make_unique<SimProcess>(Options));
        SimProcess& Sim = *sims.back();
        EXPECT_TRUE(Sim.Started());
        ports.Link(Port, Sim.Device());
        return Sim;
    }

    TempPorts ports;
    std::vector<std::unique_ptr<SimProcess>> sims;
    TKVComm link;
};

TEST_F(LinkTest, TwoExchangesInARowEachSeeTheirOwnReply) {
    SimProcess& Sim = StartSim({"--model", "M1", "--module-version", "2.0"});
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.IsOpen());

    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    const TIdentification Id = SplitIdentification(ReplyOf(link));
    EXPECT_EQ(Id.Model, "M1");
    EXPECT_EQ(Id.Version, "2.0");

    ASSERT_TRUE(link.SendCommand(CMD_READ));
    EXPECT_EQ(link.ReplyLength(), PARAMS_SIZE);
    TModuleParams Params{}, Defaults;
    link.GetReplyBlock(Params);
    GetDefaultParams(Defaults);
    EXPECT_EQ(Params, Defaults);

    const QList<QByteArray> Received = Sim.Received();
    ASSERT_EQ(Received.size(), 2);
    EXPECT_EQ(Received[0], CMD_IDENTIFY);
    EXPECT_EQ(Received[1], CMD_READ);
}

TEST_F(LinkTest, WriteCarriesTheBlockAndTheModuleKeepsIt) {
    SimProcess& Sim = StartSim({"--no-pace"});
    ASSERT_TRUE(link.Open(1));
    TModuleParams Params;
    GetDefaultParams(Params);
    Params.Channel = 7;
    Params.NetID[0] = 0x0A;
    Params.NodeID[1] = 0xFF;

    ASSERT_TRUE(link.SendCommandWithParams(CMD_WRITE, Params));
    EXPECT_TRUE(IsOkReply(ReplyOf(link)));
    ASSERT_TRUE(link.SendCommand(CMD_READ));
    TModuleParams Back{};
    link.GetReplyBlock(Back);
    EXPECT_EQ(Back, Params);
    ASSERT_GE(Sim.Received().size(), 1);
    EXPECT_EQ(Sim.Received()[0], WriteFrame(Params));
}

// The last two bytes of every block are dropped; what is left decides text and block.
TEST_F(LinkTest, ReplyLengthsDecideTextAndBlock) {
    const QByteArray Twenty = Hex("0102030405060708090A0B0C0D0E0F1011121314");
    const struct {
        const char* name;
        QByteArray reply;
        int length;
        QString text;      // from an empty text
        QByteArray block;  // from a block of 0xEE
    } cases[] = {
        {"one byte", Hex("0D"), -1, "", QByteArray(14, '\xEE')},
        {"two bytes", Hex("0D0A"), 0, "", QByteArray(14, '\0')},
        {"sixteen bytes", Twenty.left(14) + "\r\n", 14, QString::fromLatin1(Twenty.left(14)),
         Twenty.left(14)},
        {"twenty bytes", Twenty, 18, QString::fromLatin1(Twenty.left(18)), Twenty.left(14)},
        {"short block", Hex("0102030D0A"), 3, QString::fromLatin1(Hex("010203")),
         Hex("010203") + QByteArray(11, '\xEE')},
    };
    int port = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartSim({"--no-pace", "--reply", "AA=" + HexOf(c.reply)}, port);
        ASSERT_TRUE(link.Open(quint8(port)));
        ++port;
        ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
        EXPECT_EQ(link.ReplyLength(), c.length);
        QString Text;
        link.GetReplyText(Text);
        EXPECT_EQ(Text, c.text);
        TModuleParams Block;
        std::memset(&Block, 0xEE, sizeof Block);
        link.GetReplyBlock(Block);
        EXPECT_EQ(ParamsToBytes(Block).toHex(), c.block.toHex());
    }
}

TEST_F(LinkTest, BlockAlreadyQueuedBeforeTheExchangeCountsAsItsReply) {
    PtyPair Pty;
    ASSERT_TRUE(Pty.IsValid());
    ports.Link(1, Pty.SlavePath());
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(Pty.Write("EARLY\r\n"));
    QThread::msleep(300);  // the block is framed and posted, but not yet handed over

    ASSERT_TRUE(link.SendCommand(CMD_READ));
    EXPECT_EQ(ReplyOf(link), "EARLY");
    EXPECT_EQ(Pty.Read(1000), CMD_READ);
}

// The bursts are "ABCDE" and "FGH\r\n". Normally the exchange returns with the first; only when
// both blocks are handed over in the same pass (the machine stalled for the whole gap) is the
// second the reply. They are never joined.
TEST_F(LinkTest, OnlyOneOfTwoBurstsIsTheReply) {
    StartSim({"--no-pace", "--split", "250", "--reply", "AA=" + HexOf("ABCDEFGH\r\n")});
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    const QString Text = ReplyOf(link);
    EXPECT_TRUE(Text == "ABC" || Text == "FGH") << Text.toStdString();
}

TEST_F(LinkTest, LongBurstArrivesInBlocksOfAtMost128Bytes) {
    QByteArray Long(300, '\0');
    for (int i = 0; i < Long.size(); ++i) Long[i] = char(i);
    StartSim({"--no-pace", "--reply", "AA=" + HexOf(Long)});
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    // Blocks are 128, 128 and 44 bytes; several may be handed over in one pass, the last wins.
    const int Length = link.ReplyLength();
    ASSERT_TRUE(Length == 126 || Length == 42) << Length;
    const QString Text = ReplyOf(link);
    const bool IsOneBlock = Text == QString::fromLatin1(Long.mid(0, Length)) ||
                            Text == QString::fromLatin1(Long.mid(128, Length)) ||
                            Text == QString::fromLatin1(Long.mid(256, Length));
    EXPECT_TRUE(IsOneBlock);
}

// A block of 128 bytes is handed over the moment it is complete, with no silence to wait for, so
// such an exchange lasts only as long as the module takes to answer: the pass's sleep has to end
// when the block comes. A pass that slept out its 10 ms would make every exchange last at least
// that long, since the reply cannot be there yet when the first pass looks.
TEST_F(LinkTest, ExchangeReturnsAsSoonAsTheReplyBlockArrives) {
    QByteArray Full(128, '\0');
    for (int i = 0; i < Full.size(); ++i) Full[i] = char('A' + i % 26);
    StartSim({"--no-pace", "--reply", "AA=" + HexOf(Full)});
    ASSERT_TRUE(link.Open(1));
    std::vector<double> Ms;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer Clock;
        Clock.start();
        ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
        Ms.push_back(double(Clock.nsecsElapsed()) / 1e6);
        EXPECT_EQ(link.ReplyLength(), 126);
    }
    std::sort(Ms.begin(), Ms.end());
    EXPECT_LT(Ms[Ms.size() / 2], 5.0) << "median of " << Ms.size() << " exchanges, in ms";
}

// 51 passes of 10 ms: the bounds leave room for a loaded machine's longer sleeps and event passes,
// and still notice a wait much shorter or longer than half a second.
TEST_F(LinkTest, NoReplyFailsAfterAboutHalfASecond) {
    SimProcess& Sim = StartSim({"--silent"});
    ASSERT_TRUE(link.Open(1));
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(link.SendCommand(CMD_IDENTIFY));
    const qint64 Waited = Clock.elapsed();
    EXPECT_GE(Waited, 450);
    EXPECT_LT(Waited, 800);
    EXPECT_FALSE(link.Busy());
    EXPECT_EQ(Sim.Received().size(), 1);  // it was sent, just not answered
}

TEST_F(LinkTest, ExchangeStartedWhileOneWaitsFailsAtOnceWithoutSending) {
    SimProcess& Sim = StartSim({"--delay", "200"});
    ASSERT_TRUE(link.Open(1));
    bool InnerResult = true;
    bool BusyInside = false;
    QTimer::singleShot(50, [&] {
        BusyInside = link.Busy();
        InnerResult = link.SendCommand(CMD_READ);
    });
    EXPECT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_TRUE(BusyInside);
    EXPECT_FALSE(InnerResult);
    EXPECT_FALSE(link.Busy());
    EXPECT_EQ(Sim.Received(), QList<QByteArray>{CMD_IDENTIFY});
}

TEST_F(LinkTest, OpeningAnotherPortClosesTheFirst) {
    StartSim({"--no-pace", "--model", "FIRST"}, 1);
    StartSim({"--no-pace", "--model", "THIRD"}, 3);
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.Open(3));
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_EQ(SplitIdentification(ReplyOf(link)).Model, "THIRD");

    TKVComm Other;  // COM1 is free again
    EXPECT_TRUE(Other.Open(1));
    EXPECT_TRUE(Other.IsOpen());
}

TEST_F(LinkTest, PortsThatCannotServeGiveTheirOutcome) {
    // Missing device: Open fails and says why.
    ports.Link(5, ports.PortsDir() + "/no-such-device");
    EXPECT_FALSE(link.Open(5));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.OpenFailure().isEmpty());

    // Held by someone else: Open fails; once released it opens.
    StartSim({"--no-pace"}, 2);
    auto Holder = std::make_unique<TKVComm>();
    ASSERT_TRUE(Holder->Open(2));
    EXPECT_FALSE(link.Open(2));
    Holder.reset();
    EXPECT_TRUE(link.Open(2));
    link.Close();

    // Not a serial device: Open returns true, the port is not open, exchanges time out.
    ports.Link(6, "/dev/null");
    EXPECT_TRUE(link.Open(6));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.SendCommand(CMD_IDENTIFY));
}

TEST_F(LinkTest, HugeAndGarbledRepliesNeverBreakTheLink) {
    QByteArray Huge(10 * 1024, 'x');
    StartSim({"--no-pace", "--reply", "AA=" + HexOf(Huge), "--reply", "01=FF00FE"});
    ASSERT_TRUE(link.Open(1));
    EXPECT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_LE(link.ReplyLength(), 126);
    // The rest of the burst keeps arriving; it may be taken as the next reply, but nothing breaks.
    for (int i = 0; i < 5; ++i) {
        link.SendCommand(CMD_READ);
        EXPECT_LE(link.ReplyLength(), 126);
    }
    EXPECT_FALSE(link.Busy());
    EXPECT_TRUE(link.IsOpen());

    // Once the burst has passed, a request gets its own reply again.
    QTest::qWait(300);
    ASSERT_TRUE(link.SendCommand(CMD_READ));
    EXPECT_EQ(link.ReplyLength(), 1);
    EXPECT_EQ(ReplyOf(link), QString(QChar(0xFF)));
}

// The waiting exchange ends when the line goes rather than after its whole wait, and the loss is
// told once, after it, with the link idle again.
TEST_F(LinkTest, PortVanishingDuringAnExchangeEndsItAndIsToldAfterIt) {
    SimProcess& Sim = StartSim({"--silent"});
    ASSERT_TRUE(link.Open(1));
    int Told = 0;
    bool BusyWhenTold = false;
    link.OnPortLost = [&] {
        ++Told;
        BusyWhenTold = link.Busy();
    };
    QTimer::singleShot(100, [&] { Sim.Stop(); });
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_LT(Clock.elapsed(), 400);
    EXPECT_EQ(Told, 1);
    EXPECT_FALSE(BusyWhenTold);
    EXPECT_FALSE(link.Busy());

    // The port still reads open until it is closed; nothing on it can answer.
    EXPECT_TRUE(link.IsOpen());
    Clock.restart();
    EXPECT_FALSE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_LT(Clock.elapsed(), 200);
    EXPECT_EQ(Told, 1);

    StartSim({"--no-pace", "--model", "BACK"}, 1);
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_EQ(SplitIdentification(ReplyOf(link)).Model, "BACK");
    EXPECT_EQ(Told, 1);
}

TEST_F(LinkTest, PortVanishingWhileIdleIsToldOnceAndAClosedPortTellsNothing) {
    SimProcess& First = StartSim({"--no-pace"}, 1);
    SimProcess& Second = StartSim({"--no-pace"}, 2);
    int Told = 0;
    link.OnPortLost = [&] { ++Told; };

    ASSERT_TRUE(link.Open(1));
    First.Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Told == 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(Told, 1);

    // Closed before the line goes: nothing is told, also not to the next open.
    ASSERT_TRUE(link.Open(2));
    link.Close();
    Second.Stop();
    StartSim({"--no-pace"}, 3);
    ASSERT_TRUE(link.Open(3));
    QTest::qWait(300);
    EXPECT_EQ(Told, 1);
    EXPECT_TRUE(link.SendCommand(CMD_IDENTIFY));
}

}  // namespace

// A reply is said to be perhaps late after an exchange that got none, for as long as the reply that
// exchange is owed has not come by itself: a module answers every request once, in order.
TEST_F(LinkTest, AReplyIsSaidToBePerhapsLateWhileAnEarlierOneIsOwed) {
    SimProcess& Sim = StartSim({"--no-pace", "--control"});
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_FALSE(link.ReplyMayBeLate()) << "nothing was owed";

    // Owed and never paid: a request the module ignored.
    Sim.ToggleAnswering();
    EXPECT_FALSE(link.SendCommand(CMD_READ));
    Sim.ToggleAnswering();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
        EXPECT_TRUE(link.ReplyMayBeLate()) << "exchange " << i << " after the ignored one";
    }
    link.ForgetOwedReplies();
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_FALSE(link.ReplyMayBeLate()) << "forgotten";

    // Paid: the late reply came while no exchange waited. The exchange right after the unanswered
    // one is still said to be perhaps late; the one after it no more.
    ASSERT_TRUE(Sim.Control("delay 1500"));
    EXPECT_FALSE(link.SendCommand(CMD_READ));
    ASSERT_TRUE(Sim.Control("delay 0"));
    QTest::qWait(1500);
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_TRUE(link.ReplyMayBeLate());
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_FALSE(link.ReplyMayBeLate()) << "the owed reply came and went";

    // A port opened again owes nothing.
    Sim.ToggleAnswering();
    EXPECT_FALSE(link.SendCommand(CMD_READ));
    Sim.ToggleAnswering();
    link.Close();
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    EXPECT_FALSE(link.ReplyMayBeLate()) << "after a new open";
}
