// TComm against real pseudo-terminals: the test plays the module on the master side, TComm opens
// the slave through a COMn link in a temporary ports directory.
#include <gtest/gtest.h>
#include <sched.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "PortMap.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "TComm.h"

namespace {

constexpr int WAIT_MS = 5000;  // for things that take a few milliseconds on an idle machine

// What OnReceiveData handed over, and in which thread.
struct Received {
    QList<QByteArray> Blocks;
    QList<QThread*> Threads;

    void Attach(TComm& Comm) {
        Comm.OnReceiveData = [this](TComm*, const char* Buffer, quint16 Length) {
            Blocks << QByteArray(Buffer, Length);
            Threads << QThread::currentThread();
        };
    }
    bool WaitForBlocks(int Count, int Milliseconds = WAIT_MS) {
        return QTest::qWaitFor([&] { return Blocks.size() >= Count; }, Milliseconds);
    }
    qsizetype Bytes() const {
        qsizetype n = 0;
        for (const QByteArray& b : Blocks) n += b.size();
        return n;
    }
};

// The text of the ECommsError that StartComm raised, empty when it returned normally.
std::string OpenError(TComm& Comm) {
    try {
        Comm.StartComm();
    } catch (const ECommsError& e) {
        return e.what();
    }
    return {};
}

// CPU time the whole process used while the event loop ran idle for Milliseconds.
double CpuMsWhileIdle(int Milliseconds) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    const double before = now();
    QTest::qWait(Milliseconds);
    return now() - before;
}

class TCommOnPty : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.IsValid());
        Ports.Link(1, Pty.SlavePath());
        Comm.SetCommPort(1);
        Got.Attach(Comm);
    }

    void OpenOrFail() {
        ASSERT_EQ(OpenError(Comm), "") << Comm.LastOpenFailure().toStdString();
        ASSERT_TRUE(Comm.PortOpen());
    }

    TempPorts Ports;
    PtyPair Pty;
    TComm Comm;
    Received Got;
};

TEST_F(TCommOnPty, RequestRightAfterOpenGoesOutAndTheReplyComesBackAsOneBlockInTheUiThread) {
    // Left over in the driver from before the open: must be discarded, not taken as a reply.
    ASSERT_TRUE(Pty.Write("stale"));
    QThread::msleep(100);

    OpenOrFail();
    EXPECT_EQ(Comm.LastOpenFailure(), "");
    EXPECT_EQ(Comm.PortOpenError(), "");
    const QByteArray request = QByteArray::fromHex("AAFAAA");
    Comm.Output(request);
    EXPECT_EQ(Pty.Read(WAIT_MS).toHex().toStdString(), request.toHex().toStdString());

    ASSERT_TRUE(Pty.Write("LORA_ABC1.0\r\n"));
    // The block waits in the event queue until this thread processes events.
    QThread::msleep(400);
    EXPECT_TRUE(Got.Blocks.isEmpty());

    ASSERT_TRUE(Got.WaitForBlocks(1));
    QTest::qWait(300);
    ASSERT_EQ(Got.Blocks.size(), 1);
    EXPECT_EQ(Got.Blocks[0].toStdString(), "LORA_ABC1.0\r\n");
    EXPECT_EQ(Got.Threads[0], QThread::currentThread());
}

TEST_F(TCommOnPty, BlockEndsOnlyAfterTheSilenceFollowingItsLastByte) {
    Comm.SetReadIntervalTimeout(1000);
    OpenOrFail();

    ASSERT_TRUE(Pty.Write("OK"));
    QTest::qWait(150);  // well within the silence: the two pieces belong together
    EXPECT_TRUE(Got.Blocks.isEmpty());
    QElapsedTimer sinceLastByte;
    sinceLastByte.start();
    ASSERT_TRUE(Pty.Write("\r\n"));

    ASSERT_TRUE(Got.WaitForBlocks(1, 3 * WAIT_MS));
    EXPECT_GE(sinceLastByte.elapsed(), 950);
    ASSERT_EQ(Got.Blocks.size(), 1);
    EXPECT_EQ(Got.Blocks[0].toStdString(), "OK\r\n");
}

// The silence that ends a block is 100 ms: a pause well inside it keeps one block, a pause well
// beyond it splits the bytes into two. A short pause that the machine stretched towards the silence
// shows nothing and is made again.
TEST_F(TCommOnPty, PauseOf60MsStaysInsideTheBlockAndOf140MsSplitsIt) {
    ASSERT_EQ(Comm.ReadIntervalTimeout(), 100);
    OpenOrFail();
    const struct {
        int pauseMs;
        QList<QByteArray> blocks;
    } cases[] = {
        {60, {"AB\r\n"}},
        {140, {"A", "B\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pauseMs);
        for (int attempt = 1;; ++attempt) {
            Got.Blocks.clear();
            QElapsedTimer pause;
            ASSERT_TRUE(Pty.Write("A"));
            pause.start();
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
            ASSERT_TRUE(Pty.Write("B\r\n"));
            const qint64 paused = pause.elapsed();
            ASSERT_TRUE(QTest::qWaitFor([&] { return Got.Bytes() >= 4; }, WAIT_MS));
            QTest::qWait(250);  // a second block, if any, has come too
            if (c.pauseMs < 100 && paused > 85 && attempt < 5) continue;
            break;
        }
        EXPECT_EQ(Got.Blocks, c.blocks);
    }
}

TEST_F(TCommOnPty, BurstsAfterASilenceAreSeparateBlocks) {
    OpenOrFail();
    ASSERT_TRUE(Pty.Write("first\r\n"));
    ASSERT_TRUE(Got.WaitForBlocks(1));
    ASSERT_TRUE(Pty.Write("second\r\n"));
    ASSERT_TRUE(Got.WaitForBlocks(2));
    QTest::qWait(300);
    ASSERT_EQ(Got.Blocks.size(), 2);
    EXPECT_EQ(Got.Blocks[0].toStdString(), "first\r\n");
    EXPECT_EQ(Got.Blocks[1].toStdString(), "second\r\n");
}

TEST_F(TCommOnPty, LongBurstIsCutIntoBlocksOfInputLen) {
    OpenOrFail();
    const struct {
        int length;
        QList<int> sizes;
    } cases[] = {
        {300, {128, 128, 44}},
        {128, {128}},
        {129, {128, 1}},
        {1, {1}},
    };
    for (const auto& c : cases) {
        Got.Blocks.clear();
        QByteArray burst;
        for (int i = 0; i < c.length; ++i) burst.append(char(i % 251));
        ASSERT_TRUE(Pty.Write(burst));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Got.Bytes() >= c.length; }, WAIT_MS));
        QTest::qWait(300);  // no empty or extra block follows

        QList<int> sizes;
        for (const QByteArray& b : Got.Blocks) sizes << int(b.size());
        EXPECT_EQ(sizes, c.sizes) << c.length << " bytes";
        EXPECT_EQ(Got.Blocks.join(), burst) << c.length << " bytes";
    }
}

TEST_F(TCommOnPty, FullBlocksAreDeliveredWithoutWaitingForTheSilence) {
    Comm.SetReadIntervalTimeout(4000);
    OpenOrFail();
    ASSERT_TRUE(Pty.Write(QByteArray(256 + 10, 'x')));
    // Two whole blocks well before the line has been silent for 4 s.
    EXPECT_TRUE(Got.WaitForBlocks(2, 3000));
    ASSERT_TRUE(Got.WaitForBlocks(3, 3 * WAIT_MS));
    EXPECT_EQ(Got.Blocks[2].size(), 10);
}

TEST_F(TCommOnPty, HeldDeviceCannotBeOpenedAgainUntilReleased) {
    Ports.Link(2, Pty.SlavePath());  // a second name for the same device
    OpenOrFail();

    TComm other;
    for (int port : {1, 2}) {
        other.SetCommPort(port);
        EXPECT_EQ(OpenError(other), "Error opening serial port") << "COM" << port;
        EXPECT_FALSE(other.PortOpen());
        EXPECT_TRUE(other.LastOpenFailure().contains("is in use by another program."))
            << other.LastOpenFailure().toStdString();
    }
    QSerialPort plain(Pty.SlavePath());
    EXPECT_FALSE(plain.open(QIODevice::ReadWrite));

    Comm.StopComm();
    EXPECT_FALSE(Comm.PortOpen());
    Received otherGot;
    otherGot.Attach(other);
    ASSERT_EQ(OpenError(other), "") << other.LastOpenFailure().toStdString();
    EXPECT_EQ(other.LastOpenFailure(), "");
    other.Output("ping");
    EXPECT_EQ(Pty.Read(WAIT_MS).toStdString(), "ping");
    ASSERT_TRUE(Pty.Write("pong"));
    ASSERT_TRUE(otherGot.WaitForBlocks(1));
    EXPECT_EQ(otherGot.Blocks[0].toStdString(), "pong");

    EXPECT_EQ(OpenError(Comm), "Error opening serial port");
}

TEST_F(TCommOnPty, DeviceHeldByAnotherSerialPortProgramCannotBeOpened) {
    QSerialPort plain(Pty.SlavePath());
    ASSERT_TRUE(plain.open(QIODevice::ReadWrite));
    EXPECT_EQ(OpenError(Comm), "Error opening serial port");
    EXPECT_FALSE(Comm.PortOpen());
    EXPECT_TRUE(Comm.LastOpenFailure().contains("is in use by another program."))
        << Comm.LastOpenFailure().toStdString();
    plain.close();
    OpenOrFail();
}

// Running as root, the kernel's exclusive mode does not refuse a second open; the lock on the
// device still keeps two programs apart in both directions.
TEST_F(TCommOnPty, DeviceLockedByAnotherProcessIsRefusedAndOursKeepsOthersOff) {
    const QString flock = QStandardPaths::findExecutable("flock");
    if (flock.isEmpty()) GTEST_SKIP() << "util-linux flock is not installed";

    QProcess holder;
    holder.start(flock, {"--nonblock", Pty.SlavePath(), "sh", "-c", "echo held; exec cat"});
    ASSERT_TRUE(holder.waitForReadyRead(WAIT_MS));
    EXPECT_EQ(OpenError(Comm), "Error opening serial port");
    EXPECT_TRUE(Comm.LastOpenFailure().contains("is in use by another program."))
        << Comm.LastOpenFailure().toStdString();
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(WAIT_MS));

    OpenOrFail();
    QProcess probe;
    probe.start(flock, {"--nonblock", Pty.SlavePath(), "true"});
    ASSERT_TRUE(probe.waitForFinished(WAIT_MS));
    EXPECT_NE(probe.exitCode(), 0);

    Comm.StopComm();
    probe.start(flock, {"--nonblock", Pty.SlavePath(), "true"});
    ASSERT_TRUE(probe.waitForFinished(WAIT_MS));
    EXPECT_EQ(probe.exitCode(), 0);
}

TEST_F(TCommOnPty, UnopenableDevicesRaiseAndSayWhy) {
    Ports.Link(3, "/nonexistent/ttyGone");
    const QString directory = QFileInfo(QDir::tempPath()).canonicalFilePath();
    Ports.Link(4, directory);
    const struct {
        int port;
        QString failure;  // LastOpenFailure starts with this
    } cases[] = {
        {200, "COM200 names no device on this system."},
        {3, "/nonexistent/ttyGone does not exist."},
        {4, directory + " could not be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        Comm.SetCommPort(c.port);
        EXPECT_EQ(OpenError(Comm), "Error opening serial port");
        EXPECT_FALSE(Comm.PortOpen());
        EXPECT_EQ(Comm.PortOpenError(), "");
        EXPECT_TRUE(Comm.LastOpenFailure().startsWith(c.failure))
            << Comm.LastOpenFailure().toStdString();
        Comm.Output("lost?");  // harmless while closed
    }

    // A failed open leaves nothing behind: the next one works and clears the reason.
    Comm.SetCommPort(1);
    OpenOrFail();
    EXPECT_EQ(Comm.LastOpenFailure(), "");
}

TEST_F(TCommOnPty, DeviceThatIsNoSerialPortOpensWithoutRaisingButStaysClosed) {
    QTemporaryDir dir;
    const QString plainFile = dir.path() + "/not-a-port";
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Ports.Link(5, "/dev/null");
    Ports.Link(6, plainFile);
    for (const auto& [port, device] : {std::pair{5, QString("/dev/null")}, {6, plainFile}}) {
        SCOPED_TRACE(port);
        Comm.SetCommPort(port);
        EXPECT_EQ(OpenError(Comm), "");
        EXPECT_FALSE(Comm.PortOpen());
        EXPECT_EQ(Comm.PortOpenError().toStdString(), "File handle is not a comm handle ");
        EXPECT_EQ(Comm.LastOpenFailure().toStdString(),
                  (QFileInfo(device).canonicalFilePath() + " is not a serial port.").toStdString());
        Comm.Output("nothing");
        Comm.StopComm();
    }
    QFile f(plainFile);
    EXPECT_EQ(f.size(), 0);

    Comm.SetCommPort(1);
    OpenOrFail();
    EXPECT_EQ(Comm.PortOpenError(), "");
}

TEST_F(TCommOnPty, VanishedDeviceKeepsThePortOpenQuietlyUntilStopComm) {
    OpenOrFail();
    // An open port with nothing arriving costs nothing.
    EXPECT_LT(CpuMsWhileIdle(1000), 300.0);

    Pty.CloseMaster();
    QTest::qWait(300);
    EXPECT_TRUE(Comm.PortOpen());
    Comm.Output(QByteArray::fromHex("AAFA01"));
    // No busy loop on the dead line: a spinning reader would burn most of this second.
    EXPECT_LT(CpuMsWhileIdle(1000), 300.0);
    EXPECT_TRUE(Comm.PortOpen());
    EXPECT_TRUE(Got.Blocks.isEmpty());

    Comm.StopComm();
    EXPECT_FALSE(Comm.PortOpen());

    PtyPair fresh;
    ASSERT_TRUE(fresh.IsValid());
    Ports.Link(1, fresh.SlavePath());
    OpenOrFail();
    Comm.Output("again");
    EXPECT_EQ(fresh.Read(WAIT_MS).toStdString(), "again");
    ASSERT_TRUE(fresh.Write("OK\r\n"));
    ASSERT_TRUE(Got.WaitForBlocks(1));
    EXPECT_EQ(Got.Blocks[0].toStdString(), "OK\r\n");
}

// The loss is told once, in this thread, behind the block that was still being framed when the line
// went; a port closed before the loss is told tells nothing.
TEST_F(TCommOnPty, DeviceGoingAwayIsToldOnceBehindTheBlocksBeforeIt) {
    QStringList events;
    Comm.OnReceiveData = [&](TComm*, const char* Buffer, quint16 Length) {
        events << QString::fromLatin1(Buffer, Length);
    };
    Comm.OnPortLost = [&](TComm* Sender) {
        events << "lost";
        EXPECT_EQ(Sender, &Comm);
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    };
    OpenOrFail();
    ASSERT_TRUE(Pty.Write("last\r\n"));
    QThread::msleep(30);  // read by the worker, its silence not yet over
    Pty.CloseMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("lost"); }, WAIT_MS));
    QTest::qWait(300);
    EXPECT_EQ(events, (QStringList{"last\r\n", "lost"}));
    EXPECT_TRUE(Comm.PortOpen());
    Comm.StopComm();

    PtyPair second;
    ASSERT_TRUE(second.IsValid());
    Ports.Link(1, second.SlavePath());
    OpenOrFail();
    second.CloseMaster();
    QThread::msleep(100);  // the loss is on its way to this thread
    Comm.StopComm();
    QTest::qWait(300);
    EXPECT_EQ(events, (QStringList{"last\r\n", "lost"}));
}

TEST_F(TCommOnPty, StopCommDropsBlocksNotYetHandedOver) {
    OpenOrFail();
    ASSERT_TRUE(Pty.Write("late\r\n"));
    QThread::msleep(600);  // framed and queued, but this thread has not processed events
    Comm.StopComm();
    QTest::qWait(300);
    EXPECT_TRUE(Got.Blocks.isEmpty());

    // Nor does a block of the earlier open turn up once the port has been opened again.
    OpenOrFail();
    ASSERT_TRUE(Pty.Write("older\r\n"));
    QThread::msleep(600);
    Comm.StopComm();
    OpenOrFail();
    QTest::qWait(300);
    EXPECT_TRUE(Got.Blocks.isEmpty());

    ASSERT_TRUE(Pty.Write("current\r\n"));
    ASSERT_TRUE(Got.WaitForBlocks(1));
    EXPECT_EQ(Got.Blocks[0].toStdString(), "current\r\n");
}

// A wait for a block ends once a block is waiting to be handed over, not when its time is up; a
// closed port, or a block left from an earlier opening, never ends it early.
TEST_F(TCommOnPty, WaitForBlockEndsWhenABlockIsWaiting) {
    OpenOrFail();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Comm.WaitForBlock(200));
    EXPECT_GE(clock.elapsed(), 195);

    ASSERT_TRUE(Pty.Write("OK\r\n"));
    clock.restart();
    EXPECT_TRUE(Comm.WaitForBlock(WAIT_MS));
    EXPECT_GE(clock.elapsed(), 95);  // the block is complete after its 100 ms of silence
    EXPECT_LT(clock.elapsed(), WAIT_MS / 2);
    EXPECT_TRUE(Got.Blocks.isEmpty());  // waiting in the queue, not yet handed over
    clock.restart();
    EXPECT_TRUE(Comm.WaitForBlock(WAIT_MS));
    EXPECT_LT(clock.elapsed(), WAIT_MS / 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(Got.Blocks.size(), 1);
    clock.restart();
    EXPECT_FALSE(Comm.WaitForBlock(100));  // handed over: nothing waits any more
    EXPECT_GE(clock.elapsed(), 95);

    ASSERT_TRUE(Pty.Write("old\r\n"));
    QThread::msleep(400);  // framed and queued
    Comm.StopComm();
    clock.restart();
    EXPECT_FALSE(Comm.WaitForBlock(100));
    EXPECT_GE(clock.elapsed(), 95);
    OpenOrFail();
    clock.restart();
    EXPECT_FALSE(Comm.WaitForBlock(100));
    EXPECT_GE(clock.elapsed(), 95);
    QCoreApplication::processEvents();
    EXPECT_EQ(Got.Blocks.size(), 1);

    // The device going away ends a wait as a block does.
    bool lost = false;
    Comm.OnPortLost = [&lost](TComm*) { lost = true; };
    Pty.CloseMaster();
    clock.restart();
    EXPECT_TRUE(Comm.WaitForBlock(WAIT_MS));
    EXPECT_LT(clock.elapsed(), WAIT_MS / 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lost);
}

TEST_F(TCommOnPty, StopCommDiscardsOutputTheDeviceHasNotTaken) {
    OpenOrFail();
    // Nobody reads the other side. Its driver takes 4 kB into its own read buffer; some 8 kB more
    // wait in the line and the rest in the worker. Closing must throw away all but what the other
    // side has already taken.
    const QByteArray flood(1 << 20, 'z');
    Comm.Output(flood);
    QTest::qWait(200);
    Comm.StopComm();
    EXPECT_FALSE(Comm.PortOpen());
    EXPECT_LE(Pty.Read(500).size(), 4096);

    OpenOrFail();
    Comm.Output("after");
    EXPECT_EQ(Pty.Read(WAIT_MS).toStdString(), "after");
}

TEST(TComm, ClosedComponentAndPortSelection) {
    TComm comm;
    EXPECT_EQ(comm.CommPort(), 1);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.BaudRate(), 9600);
    EXPECT_EQ(comm.ByteSize(), 8);
    EXPECT_EQ(comm.StopBits(), 1);
    EXPECT_EQ(comm.InputLen(), 128);
    EXPECT_EQ(comm.ReadIntervalTimeout(), 100);

    comm.SetCommPort(7);
    comm.SetCommPort(0);
    EXPECT_EQ(comm.CommPort(), 7);
    EXPECT_EQ(comm.DeviceName(), PortDevice(7));

    comm.Output("nowhere");
    comm.StopComm();
    comm.SetPortOpen(false);
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(TCommOnPty, PortOpenPropertyOpensAndCloses) {
    Comm.SetPortOpen(true);
    ASSERT_TRUE(Comm.PortOpen());
    Comm.SetPortOpen(true);  // already open: stays as it is
    Comm.Output("x");
    EXPECT_EQ(Pty.Read(WAIT_MS).toStdString(), "x");
    Comm.SetPortOpen(false);
    EXPECT_FALSE(Comm.PortOpen());

    Comm.SetCommPort(200);
    EXPECT_THROW(Comm.SetPortOpen(true), ECommsError);
    EXPECT_FALSE(Comm.PortOpen());
}

}  // namespace

// A block is counted for WaitForBlock only once it is in the queue: the round of events right
// after the wait ends hands it over, every time. On one processor the thread woken by the count
// runs at once, so a count that came before the block was queued would show here.
TEST_F(TCommOnPty, AWaitThatEndsForABlockFindsItQueued) {
    cpu_set_t Before;
    ASSERT_EQ(sched_getaffinity(0, sizeof Before, &Before), 0);
    cpu_set_t One;
    CPU_ZERO(&One);
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu) {
        if (!CPU_ISSET(Cpu, &Before)) continue;
        CPU_SET(Cpu, &One);
        break;
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
    Comm.SetReadIntervalTimeout(1);
    OpenOrFail();  // the worker thread starts here, on the same processor
    int Missed = 0;
    for (int Round = 0; Round < 2000; ++Round) {
        const qsizetype Had = Got.Blocks.size();
        ASSERT_TRUE(Pty.Write("x"));
        ASSERT_TRUE(Comm.WaitForBlock(WAIT_MS));
        QCoreApplication::processEvents();
        if (Got.Blocks.size() == Had) {
            ++Missed;
            Got.WaitForBlocks(int(Had) + 1);
        }
    }
    Comm.StopComm();
    sched_setaffinity(0, sizeof Before, &Before);
    EXPECT_EQ(Missed, 0) << "a wait ended for a block not yet in the queue";
}
