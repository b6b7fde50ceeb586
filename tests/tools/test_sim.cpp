// The simulated module, driven over its pseudo-terminal the way the tool's port would be: raw
// POSIX calls on the device it prints, the fixture reading its log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "HexLiteral.h"
#include "SimProcess.h"
#include "protocol.h"

namespace {

constexpr int REPLY_WAIT_MS = 3000;  // generous: the CI machine may be loaded
constexpr int QUIET_MS = 100;        // the tool's own framing gap
constexpr int SILENCE_MS = 400;      // how long "no answer" is watched for

QByteArray DefaultBlock() {
    TModuleParams Params;
    GetDefaultParams(Params);
    return ParamsToBytes(Params);
}

const QByteArray CRLF{"\r\n"};

// The tool's side of the line: the slave device opened raw.
class Line {
public:
    explicit Line(const QString& Device) {
        FFd =
            open(QFile::encodeName(Device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FFd < 0) return;
        termios Settings{};
        tcgetattr(FFd, &Settings);
        cfmakeraw(&Settings);
        tcsetattr(FFd, TCSANOW, &Settings);
    }
    ~Line() { Close(); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    void Close() {
        if (FFd >= 0) close(FFd);
        FFd = -1;
    }

    bool Write(const QByteArray& Bytes) {
        return write(FFd, Bytes.constData(), static_cast<size_t>(Bytes.size())) == Bytes.size();
    }

    // Waits up to FirstMs for a first byte, then collects until the line is quiet for QuietMs.
    QByteArray Read(int FirstMs = REPLY_WAIT_MS, int QuietMs = QUIET_MS) {
        QByteArray Bytes;
        int Wait = FirstMs;
        for (;;) {
            pollfd Watched{FFd, POLLIN, 0};
            if (poll(&Watched, 1, Wait) <= 0) return Bytes;
            if ((Watched.revents & POLLIN) == 0) {
                FHungUp = (Watched.revents & POLLHUP) != 0;
                return Bytes;
            }
            char Buffer[256];
            const ssize_t Count = read(FFd, Buffer, sizeof Buffer);
            if (Count <= 0) {
                FHungUp = true;
                return Bytes;
            }
            Bytes.append(Buffer, Count);
            Wait = QuietMs;
        }
    }

    // Sends Request and collects the reply.
    QByteArray Ask(const QByteArray& Request, int FirstMs = REPLY_WAIT_MS) {
        if (!Write(Request)) return "(write failed)";
        return Read(FirstMs);
    }

    bool HungUp() const { return FHungUp; }

private:
    int FFd = -1;
    bool FHungUp = false;
};

// CPU seconds the process has used so far (user + system), from /proc.
double CpuSeconds(qint64 Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream Fields(Text.substr(Text.rfind(')') + 2));
    std::string Field;
    long long Ticks = 0;
    for (int Index = 3; Fields >> Field; ++Index) {
        if (Index == 14 || Index == 15) Ticks += std::stoll(Field);
        if (Index == 15) break;
    }
    return static_cast<double>(Ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs the simulator as a plain process, for exit statuses and start-up failures.
struct SimRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

SimRun RunToEnd(const QStringList& Options,
                const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    Process.start(SimProgram(), Options);
    SimRun Run;
    if (!Process.waitForFinished(10000)) {
        Process.kill();
        Process.waitForFinished();
        return Run;
    }
    Run.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    Run.Out = Process.readAllStandardOutput();
    Run.Err = Process.readAllStandardError();
    return Run;
}

// The frames the simulator has logged as received, once there are Count of them (or the wait ends).
QList<QByteArray> ReceivedSoon(SimProcess& Sim, int Count) {
    QElapsedTimer Clock;
    Clock.start();
    QList<QByteArray> Frames = Sim.Received();
    while (Frames.size() < Count && !Clock.hasExpired(REPLY_WAIT_MS)) Frames = Sim.Received();
    return Frames;
}

}  // namespace

// One session through all requests: each reply, and the state it leaves behind.
TEST(SimulatorRequests, AnswersEachRequestAndKeepsTheBlock) {
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    ASSERT_TRUE(Tool.IsOpen());

    const QByteArray Written = Hex("0203050207030203A1B2C3D41234");
    struct Step {
        const char* What;
        QByteArray Request;
        QByteArray Reply;
    };
    const std::vector<Step> Steps = {
        {"identify", CMD_IDENTIFY, "PW433_SIM1.0" + CRLF},
        {"read gives the default block", CMD_READ, DefaultBlock() + CRLF},
        {"write", CMD_WRITE + Written, "OK" + CRLF},
        {"read gives the written block", CMD_READ, Written + CRLF},
        {"unknown command", Hex("AAFA55"), {}},
        {"bytes before a frame are skipped", Hex("5566") + CMD_READ, Written + CRLF},
        {"header without a command yet", Hex("AAFA"), {}},
        {"the command completes the frame", Hex("01"), Written + CRLF},
        {"restore", CMD_DEFAULT, "OK" + CRLF},
        {"read after restore", CMD_READ, DefaultBlock() + CRLF},
    };
    for (const Step& S : Steps) {
        SCOPED_TRACE(S.What);
        EXPECT_EQ(Tool.Ask(S.Request, S.Reply.isEmpty() ? SILENCE_MS : REPLY_WAIT_MS).toHex(' '),
                  S.Reply.toHex(' '));
    }

    // The log has one line per frame in each direction, skipped bytes on lines of their own.
    const QList<QByteArray> Frames = {CMD_IDENTIFY, CMD_READ, CMD_WRITE + Written, CMD_READ,
                                      CMD_READ,     CMD_READ, CMD_DEFAULT,         CMD_READ};
    EXPECT_EQ(Sim.Received(), Frames);
    QList<QByteArray> Replies;
    for (const Step& S : Steps) {
        if (!S.Reply.isEmpty()) Replies.append(S.Reply);
    }
    EXPECT_EQ(Sim.Sent(), Replies);
    const QStringList Log = Sim.LogLines();
    EXPECT_TRUE(Log.contains("?? AA FA 55")) << Log.join('\n').toStdString();
    EXPECT_TRUE(Log.contains("?? 55 66")) << Log.join('\n').toStdString();
    EXPECT_TRUE(Log.contains("<- AA FA 03 02 03 05 02 07 03 02 03 A1 B2 C3 D4 12 34"));
    for (const QString& L : Log) {
        EXPECT_TRUE(L.startsWith("<- ") || L.startsWith("-> ") || L.startsWith("?? "))
            << L.toStdString();
    }
}

TEST(SimulatorRequests, WriteWaitsForItsWholeBlockAcrossPieces) {
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    const QByteArray Frame = WriteFrame(ParamsFromBytes(Hex("0102030405060708090A0B0C0D0E")));

    ASSERT_TRUE(Tool.Write(Frame.left(2)));
    EXPECT_TRUE(Tool.Read(SILENCE_MS).isEmpty());
    ASSERT_TRUE(Tool.Write(Frame.mid(2, 9)));
    EXPECT_TRUE(Tool.Read(SILENCE_MS).isEmpty()) << "answered a write before its block was whole";
    // The rest of the block and the next request in one go: both are answered, in order.
    EXPECT_EQ(Tool.Ask(Frame.mid(11) + CMD_READ), "OK" + CRLF + Frame.mid(3) + CRLF);
    EXPECT_EQ(Sim.Received(), (QList<QByteArray>{Frame, CMD_READ}));
}

TEST(SimulatorRequests, IdentificationAndStartBlockFollowTheOptions) {
    SimProcess Sim({"--no-pace", "--model", "X9", "--module-version", "2.31", "--block",
                    "1F05090003020101DEADBEEF00FF"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), "X9_SIM2.31" + CRLF);
    const TIdentification Id = SplitIdentification(ReplyText(QByteArray("X9_SIM2.31")));
    EXPECT_EQ(Id.Model, "X9");
    EXPECT_EQ(Id.Version, "2.31");
    // A band code out of range is kept as it is.
    EXPECT_EQ(Tool.Ask(CMD_READ), Hex("1F05090003020101DEADBEEF00FF") + CRLF);
    // Restore goes to the default block, not to the start block.
    EXPECT_EQ(Tool.Ask(CMD_DEFAULT), "OK" + CRLF);
    EXPECT_EQ(Tool.Ask(CMD_READ), DefaultBlock() + CRLF);
}

TEST(SimulatorLine, SurvivesTheToolClosingAndReopeningThePort) {
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    {
        Line First(Sim.Device());
        EXPECT_EQ(First.Ask(CMD_IDENTIFY), "PW433_SIM1.0" + CRLF);
    }
    Line Again(Sim.Device());
    ASSERT_TRUE(Again.IsOpen());
    EXPECT_EQ(Again.Ask(CMD_READ), DefaultBlock() + CRLF);
    EXPECT_FALSE(Again.HungUp());
}

// As on a real port: what arrives while the port is closed is lost, whether it came before the
// closing (left unread) or after it (a late reply).
TEST(SimulatorLine, RepliesToAClosedPortDoNotReachTheNextOpening) {
    struct Case {
        const char* What;
        QStringList Options;
        int OpenAgainAfterMs;
    };
    const std::vector<Case> Cases = {
        {"left unread", {"--no-pace"}, 200},
        {"sent after the closing", {"--no-pace", "--delay", "300"}, 700},
        {"closed in the middle of a reply", {"--split", "300"}, 700},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        SimProcess Sim(C.Options);
        ASSERT_TRUE(Sim.Started());
        {
            Line First(Sim.Device());
            ASSERT_TRUE(First.Write(CMD_IDENTIFY));
            ASSERT_EQ(ReceivedSoon(Sim, 1).size(), 1);
            usleep(100 * 1000);
        }
        usleep(C.OpenAgainAfterMs * 1000);
        Line Again(Sim.Device());
        EXPECT_TRUE(Again.Read(SILENCE_MS).isEmpty()) << "an old reply arrived on a new opening";
        ASSERT_TRUE(Again.Write(CMD_READ));
        EXPECT_EQ(Again.Read(REPLY_WAIT_MS, 600), DefaultBlock() + CRLF);  // 600: past a split
        EXPECT_EQ(Sim.Sent().size(), 2) << "the module did send both replies";
    }
}

TEST(SimulatorLine, PacesItsRepliesAt9600Baud) {
    // 17 bytes at 10 bit times each: about 17.7 ms on the line.
    const QByteArray Reply = Hex("0102030405060708090A0B0C0D0E0F1011");
    SimProcess Sim({"--reply", QString::fromLatin1("01=" + Reply.toHex())});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    ASSERT_TRUE(Tool.Write(CMD_READ));
    QElapsedTimer Clock;
    Clock.start();
    QByteArray Got;
    while (Got.size() < Reply.size() && !Clock.hasExpired(REPLY_WAIT_MS))
        Got += Tool.Read(REPLY_WAIT_MS, 5);
    const qint64 Elapsed = Clock.elapsed();
    EXPECT_EQ(Got, Reply);
    EXPECT_GE(Elapsed, 16) << "a 17-byte reply came faster than 9600 baud allows";
}

// The pseudo-terminal brings a request at once; the module answers only once the request would
// have crossed a 9600 baud line: the write frame's 17 bytes take some 17.7 ms, then the first
// reply byte its own 1.04 ms. Unpaced, the reply comes at once.
TEST(SimulatorLine, AnswersNoEarlierThanTheRequestTakesOnTheLine) {
    const QByteArray Request = WriteFrame(TModuleParams{});
    for (const bool Paced : {true, false}) {
        SCOPED_TRACE(Paced ? "paced" : "unpaced");
        SimProcess Sim(Paced ? QStringList{} : QStringList{"--no-pace"});
        ASSERT_TRUE(Sim.Started());
        Line Tool(Sim.Device());
        // A busy machine only ever makes the reply later: the fastest of a few tries is the
        // module's own time. The paced reply's bound holds for any one of them.
        double FirstMs = 1e9;
        for (int Try = 0; Try < (Paced ? 1 : 5) && FirstMs >= 9.0; ++Try) {
            QElapsedTimer Clock;
            Clock.start();
            ASSERT_TRUE(Tool.Write(Request));
            const QByteArray First = Tool.Read(REPLY_WAIT_MS, 0);
            FirstMs = std::min(FirstMs, double(Clock.nsecsElapsed()) / 1e6);
            ASSERT_FALSE(First.isEmpty());
            EXPECT_EQ(First[0], 'O');
            Tool.Read(SILENCE_MS);  // the rest of the reply, if any
        }
        if (Paced)
            EXPECT_GE(FirstMs, 18.0) << "the reply started before the request was through";
        else
            EXPECT_LT(FirstMs, 9.0) << "an unpaced reply waited for the line";
    }
}

TEST(SimulatorFaults, SilentModuleComesBackOnSignal) {
    SimProcess Sim({"--no-pace", "--silent"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_TRUE(Tool.Ask(CMD_IDENTIFY, SILENCE_MS).isEmpty());
    // A silent module does not act on a write either.
    EXPECT_TRUE(
        Tool.Ask(WriteFrame(ParamsFromBytes(Hex("0202020202020202020202020202"))), SILENCE_MS)
            .isEmpty());

    Sim.ToggleAnswering();
    EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), "PW433_SIM1.0" + CRLF);
    EXPECT_EQ(Tool.Ask(CMD_READ), DefaultBlock() + CRLF);

    Sim.ToggleAnswering();
    EXPECT_TRUE(Tool.Ask(CMD_IDENTIFY, SILENCE_MS).isEmpty());
    // Everything was heard and logged, answered or not.
    EXPECT_EQ(Sim.Received().size(), 5);
    EXPECT_EQ(Sim.Sent().size(), 2);
}

TEST(SimulatorFaults, DelaysEachReply) {
    SimProcess Sim({"--no-pace", "--delay", "600"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    for (int Round = 0; Round < 2; ++Round) {
        QElapsedTimer Clock;
        Clock.start();
        EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), "PW433_SIM1.0" + CRLF);
        EXPECT_GE(Clock.elapsed(), 600);
    }
}

TEST(SimulatorFaults, AnswersWriteAndRestoreWithTheGivenText) {
    for (const char* Text : {"ok", "OK!", "Ok"}) {
        SCOPED_TRACE(Text);
        SimProcess Sim({"--no-pace", "--ok", Text});
        ASSERT_TRUE(Sim.Started());
        Line Tool(Sim.Device());
        EXPECT_EQ(Tool.Ask(WriteFrame(ParamsFromBytes(DefaultBlock()))), Text + CRLF);
        EXPECT_EQ(Tool.Ask(CMD_DEFAULT), Text + CRLF);
        EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), "PW433_SIM1.0" + CRLF);
    }
}

TEST(SimulatorFaults, SplitsEachReplyIntoTwoBursts) {
    SimProcess Sim({"--no-pace", "--split", "500"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    ASSERT_TRUE(Tool.Write(CMD_READ));
    const QByteArray Whole = DefaultBlock() + CRLF;
    QElapsedTimer Clock;
    Clock.start();
    const QByteArray First = Tool.Read();
    const qint64 FirstAt = Clock.elapsed();
    const QByteArray Second = Tool.Read();
    EXPECT_EQ(First, Whole.left(8));
    EXPECT_EQ(Second, Whole.mid(8));
    EXPECT_GE(Clock.elapsed() - FirstAt, 300) << "the second burst came too soon";
    // The log shows the reply once, whole.
    EXPECT_EQ(Sim.Sent(), QList<QByteArray>{Whole});
}

TEST(SimulatorFaults, FixedRepliesAreSentAsGiven) {
    SimProcess Sim({"--no-pace", "--reply", "01=0D0A", "--reply", "55=414243", "--reply",
                    "AA=", "--reply", "03=4F4B"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_EQ(Tool.Ask(CMD_READ), CRLF);
    EXPECT_EQ(Tool.Ask(Hex("AAFA55")), "ABC") << "a fixed reply makes its command known";
    EXPECT_TRUE(Tool.Ask(CMD_IDENTIFY, SILENCE_MS).isEmpty());
    // A write with a fixed reply is still stored: restore still answers normally.
    EXPECT_EQ(Tool.Ask(WriteFrame(ParamsFromBytes(DefaultBlock()))), "OK");
    EXPECT_EQ(Tool.Ask(CMD_DEFAULT), "OK" + CRLF);
    EXPECT_EQ(Sim.Sent(), (QList<QByteArray>{CRLF, "ABC", {}, "OK", "OK" + CRLF}));
    EXPECT_TRUE(Sim.LogLines().contains("->"));
}

TEST(SimulatorFaults, StopsAnsweringAfterTheGivenNumberOfReplies) {
    SimProcess Sim({"--no-pace", "--answers", "2"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_FALSE(Tool.Ask(CMD_IDENTIFY).isEmpty());
    EXPECT_FALSE(Tool.Ask(CMD_READ).isEmpty());
    EXPECT_TRUE(Tool.Ask(CMD_READ, SILENCE_MS).isEmpty());
    EXPECT_TRUE(Tool.Ask(CMD_IDENTIFY, SILENCE_MS).isEmpty());
    EXPECT_EQ(Sim.Received().size(), 4);
    EXPECT_EQ(Sim.Sent().size(), 2);
}

TEST(SimulatorFaults, HangsUpAfterTheGivenNumberOfReplies) {
    SimProcess Sim({"--no-pace", "--hangup-after", "1"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), "PW433_SIM1.0" + CRLF);
    ASSERT_TRUE(Sim.WaitForExit(5000));
    EXPECT_TRUE(Tool.Read(SILENCE_MS).isEmpty());
    EXPECT_TRUE(Tool.HungUp()) << "the tool's port did not see the line hang up";
    EXPECT_FALSE(Line(Sim.Device()).IsOpen()) << "the device is still there";
}

TEST(SimulatorFaults, HangupAfterNoRepliesEndsAtOnce) {
    const SimRun Run = RunToEnd({"--hangup-after", "0"});
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_TRUE(Run.Out.startsWith("/dev/")) << Run.Out.toStdString();
}

// A line of the simulator's log that starts with Start, once it is there (or empty).
QString LoggedSoon(SimProcess& Sim, const QString& Start) {
    QElapsedTimer Clock;
    Clock.start();
    do {
        for (const QString& Line : Sim.LinesSoFar())
            if (Line.startsWith(Start)) return Line;
        QTest::qWait(5);
    } while (!Clock.hasExpired(REPLY_WAIT_MS));
    return {};
}

// A write the module stores whose answer is lost: each fault keeps the block and loses, delays or
// cuts off the "OK", and the module is the same afterwards (read once it answers again).
TEST(SimulatorFaults, StoresAWriteWhoseAnswerIsLost) {
    const QByteArray Written = Hex("0203050207030203A1B2C3D41234");
    struct Case {
        const char* Fault;
        QStringList Options;
    };
    const std::vector<Case> Cases = {
        {"silent-after-write", {"--silent-after-write"}},
        {"late-ok", {"--late-ok", "600"}},
        {"hangup-after-write", {"--hangup-after-write", "--leave-after", "9", "--next", "back"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Fault);
        SimProcess Sim(QStringList{"--no-pace"} + C.Options);
        ASSERT_TRUE(Sim.Started());
        auto Tool = std::make_unique<Line>(Sim.Device());
        EXPECT_EQ(Tool->Ask(CMD_READ), DefaultBlock() + CRLF);
        QElapsedTimer Clock;
        Clock.start();
        EXPECT_TRUE(Tool->Ask(CMD_WRITE + Written, SILENCE_MS).isEmpty());
        EXPECT_FALSE(LoggedSoon(Sim, QStringLiteral("## ") + C.Fault).isEmpty());
        const QString Fault = QLatin1String(C.Fault);
        if (Fault == "silent-after-write") {
            // Silent from then on, until answering is switched on again.
            EXPECT_TRUE(Tool->Ask(CMD_IDENTIFY, SILENCE_MS).isEmpty());
            EXPECT_TRUE(Tool->Ask(CMD_READ, SILENCE_MS).isEmpty());
            Sim.ToggleAnswering();
        } else if (Fault == "late-ok") {
            EXPECT_EQ(Tool->Read(), "OK" + CRLF);
            EXPECT_GE(Clock.elapsed(), 600);
            EXPECT_LT(Clock.elapsed(), 1200);
        } else {
            EXPECT_TRUE(Tool->HungUp());
            // The module comes back on a new device, holding what it stored.
            const QString Back = LoggedSoon(Sim, QStringLiteral("## module 2 "));
            ASSERT_FALSE(Back.isEmpty());
            Tool = std::make_unique<Line>(Back.section(' ', 3));
        }
        EXPECT_EQ(Tool->Ask(CMD_READ), Written + CRLF);
    }
}

// A late answer holds up what is asked meanwhile: it comes after the "OK", in order.
TEST(SimulatorFaults, RequestsDuringALateOkAreAnsweredAfterIt) {
    SimProcess Sim({"--no-pace", "--late-ok", "400"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    const QByteArray Written = Hex("0203050207030203A1B2C3D41234");
    ASSERT_TRUE(Tool.Write(CMD_WRITE + Written));
    usleep(100 * 1000);
    ASSERT_TRUE(Tool.Write(CMD_READ));
    QByteArray Got = Tool.Read();
    Got += Tool.Read(SILENCE_MS);
    EXPECT_EQ(Got.toHex(' '), ("OK" + CRLF + Written + CRLF).toHex(' '));
}

// The first reads answer the given bytes (a boot banner, a short reply), later ones the block; each
// module of a series has its own.
TEST(SimulatorFaults, FirstReadsAnswerTheGivenBytes) {
    SimProcess Sim({"--no-pace", "--first-reads", "50573433332D424F4F540D0A:140D0A",
                    "--leave-after", "4", "--next", "first-reads=0D0A", "--swap", "--gap", "0"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_EQ(Tool.Ask(CMD_READ), "PW433-BOOT" + CRLF);
    EXPECT_EQ(Tool.Ask(CMD_READ), Hex("140D0A"));
    EXPECT_EQ(Tool.Ask(CMD_READ), DefaultBlock() + CRLF);
    EXPECT_EQ(Tool.Ask(CMD_READ), DefaultBlock() + CRLF);
    ASSERT_FALSE(LoggedSoon(Sim, QStringLiteral("## module 2")).isEmpty());
    EXPECT_EQ(Tool.Ask(CMD_READ), CRLF);
    EXPECT_EQ(Tool.Ask(CMD_READ), DefaultBlock() + CRLF);
}

// A series: every module is announced, the first too, with its device; a module of --next has its
// own faults and its own number of replies before it leaves, and "back" is the one that left.
TEST(SimulatorFaults, EachModuleOfASeriesHasItsOwnFaults) {
    const QByteArray Written = Hex("0203050207030203A1B2C3D41234");
    SimProcess Sim({"--no-pace", "--leave-after", "2", "--gap", "0", "--next",
                    "leave-after=3,late-ok=300", "--next", "back", "--next", "same"});
    ASSERT_TRUE(Sim.Started());
    EXPECT_EQ(LoggedSoon(Sim, QStringLiteral("## ")), "## module 1 " + Sim.Device());

    auto Tool = std::make_unique<Line>(Sim.Device());
    EXPECT_EQ(Tool->Ask(CMD_WRITE + Written), "OK" + CRLF);  // no late answer for the first
    EXPECT_EQ(Tool->Ask(CMD_READ), Written + CRLF);
    const auto Next = [&](int k) {
        const QString Came = LoggedSoon(Sim, QStringLiteral("## module %1 ").arg(k));
        EXPECT_FALSE(Came.isEmpty()) << "module " << k << " did not come";
        Tool = std::make_unique<Line>(Came.section(' ', 3));
    };
    Next(2);  // the first module's starting block, its answer late, gone after three replies
    EXPECT_EQ(Tool->Ask(CMD_READ), DefaultBlock() + CRLF);
    EXPECT_EQ(Tool->Ask(CMD_WRITE + Written, SILENCE_MS / 2), QByteArray());
    EXPECT_EQ(Tool->Read(), "OK" + CRLF);
    EXPECT_EQ(Tool->Ask(CMD_READ), Written + CRLF);
    Next(3);  // the one that left, as it left: the write it stored, no fault
    EXPECT_EQ(Tool->Ask(CMD_READ), Written + CRLF);
    EXPECT_EQ(Tool->Ask(CMD_WRITE + DefaultBlock()), "OK" + CRLF);
    Next(4);
    EXPECT_EQ(Tool->Ask(CMD_READ), DefaultBlock() + CRLF);
}

// A module fallen silent still leaves a series: the requests it takes count as replies.
TEST(SimulatorFaults, AModuleFallenSilentStillLeaves) {
    SimProcess Sim({"--no-pace", "--silent-after-write", "--leave-after", "3", "--gap", "0",
                    "--next", "same"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_FALSE(Tool.Ask(CMD_READ).isEmpty());
    EXPECT_TRUE(Tool.Ask(CMD_WRITE + DefaultBlock(), SILENCE_MS).isEmpty());
    EXPECT_FALSE(Sim.LinesSoFar().join('\n').contains("## module 2")) << "left too early";
    EXPECT_TRUE(Tool.Ask(CMD_READ, SILENCE_MS).isEmpty());
    const QString Came = LoggedSoon(Sim, QStringLiteral("## module 2 "));
    ASSERT_FALSE(Came.isEmpty());
    EXPECT_TRUE(Tool.HungUp() || Tool.Read(SILENCE_MS).isEmpty());
    Line Next(Came.section(' ', 3));
    EXPECT_EQ(Next.Ask(CMD_READ), DefaultBlock() + CRLF);
}

// Faults switched while running: each command holds from its confirmation on, "clear" goes back
// to the command line's faults.
TEST(SimulatorControl, SwitchesFaultsWhileRunning) {
    SimProcess Sim({"--no-pace", "--control", "--ok", "Ok"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    const QByteArray Identity = "PW433_SIM1.0" + CRLF;

    ASSERT_TRUE(Sim.Control("silent"));
    EXPECT_TRUE(Tool.Ask(CMD_IDENTIFY, SILENCE_MS).isEmpty());
    ASSERT_TRUE(Sim.Control("answer"));
    EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), Identity);

    ASSERT_TRUE(Sim.Control("ok 4F4B21"));
    EXPECT_EQ(Tool.Ask(CMD_DEFAULT), "OK!" + CRLF);

    ASSERT_TRUE(Sim.Control("reply 55 00"));
    EXPECT_EQ(Tool.Ask(CMD_READ), Hex("5500"));
    ASSERT_TRUE(Sim.Control("reply off"));
    EXPECT_EQ(Tool.Ask(CMD_READ), DefaultBlock() + CRLF);

    ASSERT_TRUE(Sim.Control("delay 400"));
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), Identity);
    EXPECT_GE(Clock.elapsed(), 400);
    ASSERT_TRUE(Sim.Control("delay 0"));

    ASSERT_TRUE(Sim.Control("split 300"));
    ASSERT_TRUE(Tool.Write(CMD_IDENTIFY));
    EXPECT_EQ(Tool.Read(), Identity.left(Identity.size() / 2));
    EXPECT_EQ(Tool.Read(), Identity.mid(Identity.size() / 2));

    ASSERT_TRUE(Sim.Control("send 01 02 03"));
    EXPECT_EQ(Tool.Read(), Hex("010203"));

    ASSERT_TRUE(Sim.Control("clear"));
    EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), Identity);
    EXPECT_EQ(Tool.Ask(CMD_DEFAULT), "Ok" + CRLF);

    // A command it does not know is named back as such; the faults stay as they were.
    EXPECT_FALSE(Sim.Control("delay x"));
    EXPECT_EQ(Tool.Ask(CMD_IDENTIFY, SILENCE_MS), Identity);
}

// The cable pulled and plugged in again: the line hangs up and the port link goes; later a new
// device answers, and the link leads to it.
TEST(SimulatorControl, HangsUpAndComesBackAsANewDevice) {
    TempPorts Ports;
    SimProcess Sim({"--no-pace", "--control", "--link", "COM5"});
    ASSERT_TRUE(Sim.Started());
    const QString Path = Ports.PortsDir() + "/COM5";
    Line Old(Path);
    ASSERT_TRUE(Old.IsOpen());
    ASSERT_TRUE(Sim.Control("hangup 300"));
    EXPECT_TRUE(Old.Read(SILENCE_MS).isEmpty());
    EXPECT_TRUE(Old.HungUp());
    EXPECT_FALSE(QFileInfo(Path).isSymLink());

    QElapsedTimer Clock;
    Clock.start();
    QString Back;
    while (Back.isEmpty() && Clock.elapsed() < 5000) {
        for (const QString& Logged : Sim.LinesSoFar())
            if (Logged.startsWith("## back ")) Back = Logged.mid(8);
        QTest::qWait(10);
    }
    ASSERT_FALSE(Back.isEmpty()) << "the line did not come back";
    EXPECT_GE(Clock.elapsed(), 200);
    EXPECT_EQ(QFileInfo(Path).symLinkTarget(), QFileInfo(Back).canonicalFilePath());
    Line New(Path);
    EXPECT_EQ(New.Ask(CMD_IDENTIFY), "PW433_SIM1.0" + CRLF);
}

TEST(SimulatorLink, MakesThePortLinkAndRemovesItOnEachWayOfEnding) {
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(Signal));
        TempPorts Ports;
        // A link left behind by an earlier run is replaced.
        Ports.Link(7, "/dev/null");
        SimProcess Sim({"--link", "COM7"});
        ASSERT_TRUE(Sim.Started());
        const QString Path = Ports.PortsDir() + "/COM7";
        EXPECT_EQ(QFileInfo(Path).symLinkTarget(), QFileInfo(Sim.Device()).canonicalFilePath());
        {
            Line Tool(Path);
            EXPECT_EQ(Tool.Ask(CMD_IDENTIFY), "PW433_SIM1.0" + CRLF);
        }
        kill(static_cast<pid_t>(Sim.ProcessId()), Signal);
        ASSERT_TRUE(Sim.WaitForExit(5000));
        EXPECT_FALSE(QFileInfo(Path).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(Path));
    }
}

TEST(SimulatorLink, RemovesTheLinkAfterHangingUp) {
    TempPorts Ports;
    SimProcess Sim({"--no-pace", "--link", "3", "--hangup-after", "1"});
    ASSERT_TRUE(Sim.Started());
    const QString Path = Ports.PortsDir() + "/COM3";
    ASSERT_TRUE(QFileInfo(Path).isSymLink());
    Line Tool(Path);
    EXPECT_FALSE(Tool.Ask(CMD_IDENTIFY).isEmpty());
    ASSERT_TRUE(Sim.WaitForExit(5000));
    EXPECT_FALSE(QFileInfo(Path).isSymLink());
}

TEST(SimulatorLink, UsesDotConfigWhenXdgConfigHomeIsEmpty) {
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("HOME", Home.path());
    Environment.insert("XDG_CONFIG_HOME", "");
    const SimRun Run = RunToEnd({"--link", "COM12", "--hangup-after", "0"}, Environment);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    // The directory was made, and the link is gone again after the end.
    EXPECT_TRUE(QFileInfo(Home.path() + "/.config/pelliwend/ports").isDir());
    EXPECT_FALSE(QFileInfo(Home.path() + "/.config/pelliwend/ports/COM12").isSymLink());
}

TEST(SimulatorLink, LeavesAnEntryThatIsNotALinkAlone) {
    TempPorts Ports;
    ASSERT_TRUE(QDir().mkpath(Ports.PortsDir()));
    QFile Entry(Ports.PortsDir() + "/COM5");
    ASSERT_TRUE(Entry.open(QIODevice::WriteOnly));
    Entry.write("mine");
    Entry.close();
    const SimRun Run = RunToEnd({"--link", "COM5"});
    EXPECT_NE(Run.ExitCode, 0);
    EXPECT_TRUE(Run.Out.isEmpty());
    ASSERT_TRUE(Entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(Entry.readAll(), "mine");
}

TEST(SimulatorProgram, EndsCleanlyWhenThePortWasNeverOpened) {
    for (const int Signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(Signal));
        QProcess Process;
        Process.start(SimProgram(), {"--delay", "100000"});
        ASSERT_TRUE(Process.waitForStarted(5000));
        while (!Process.canReadLine() && Process.waitForReadyRead(5000)) {
        }
        ASSERT_TRUE(Process.readLine().startsWith("/dev/"));
        kill(static_cast<pid_t>(Process.processId()), Signal);
        ASSERT_TRUE(Process.waitForFinished(5000));
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Process.exitCode(), 0);
        EXPECT_TRUE(Process.readAllStandardOutput().isEmpty());
    }
}

TEST(SimulatorProgram, EndsCleanlyInTheMiddleOfADelayedReply) {
    SimProcess Sim({"--delay", "100000"});
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    ASSERT_TRUE(Tool.Write(CMD_IDENTIFY));
    EXPECT_EQ(ReceivedSoon(Sim, 1), QList<QByteArray>{CMD_IDENTIFY});
    kill(static_cast<pid_t>(Sim.ProcessId()), SIGTERM);
    EXPECT_TRUE(Sim.WaitForExit(5000)) << "a pending reply kept the simulator from ending";
    EXPECT_TRUE(Sim.Sent().isEmpty());
}

TEST(SimulatorProgram, IdlesWithoutUsingTheProcessor) {
    SimProcess Sim;
    ASSERT_TRUE(Sim.Started());
    Line Tool(Sim.Device());
    EXPECT_FALSE(Tool.Ask(CMD_IDENTIFY).isEmpty());
    const double Before = CpuSeconds(Sim.ProcessId());
    usleep(1000 * 1000);
    // A loop that spins would use most of the second.
    EXPECT_LT(CpuSeconds(Sim.ProcessId()) - Before, 0.2);
}

TEST(SimulatorProgram, RejectsBadOptionsAndExplainsThemselves) {
    const SimRun Help = RunToEnd({"--help"});
    EXPECT_EQ(Help.ExitCode, 0);
    for (const char* Option : {"--link",
                               "--block",
                               "--model",
                               "--module-version",
                               "--no-pace",
                               "--silent",
                               "--delay",
                               "--ok",
                               "--split",
                               "--reply",
                               "--answers",
                               "--hangup-after",
                               "--control",
                               "--ignore-writes",
                               "--silent-after-write",
                               "--late-ok",
                               "--hangup-after-write",
                               "--first-reads",
                               "--miss",
                               "--leave-after",
                               "--next",
                               "--gap",
                               "--swap",
                               "--version"})
        EXPECT_TRUE(Help.Out.contains(Option)) << Option;
    // It reads in a terminal of 80 columns.
    for (const QByteArray& HelpLine : Help.Out.split('\n'))
        EXPECT_LE(HelpLine.size(), 80) << HelpLine.toStdString();
    // --version is the program's own, and it opens no device.
    const SimRun Version = RunToEnd({"--version"});
    EXPECT_EQ(Version.ExitCode, 0);
    EXPECT_EQ(Version.Out, QByteArray("pelliwend-sim " PELLIWEND_VERSION "\n"));

    const std::vector<QStringList> Bad = {
        {"--block", "1401030703020101000000000"},  // too short
        {"--block", "14010307030201010000000000ZZ"},
        {"--delay", "-5"},
        {"--delay", "soon"},
        {"--link", "COM0"},
        {"--link", "COM256"},
        {"--link", "ttyUSB0"},
        {"--reply", "01"},
        {"--reply", "1=0D0A"},
        {"--reply", "01=0D0"},
        {"--answers", "x"},
        {"--late-ok", "-1"},
        {"--first-reads", "0D0A:0"},
        {"--miss", "4"},
        {"--miss", "4:0"},
        {"--miss", "x:1"},
        {"--leave-after", "4", "--next", "miss=4"},
        {"--silent-after-write", "--late-ok", "100"},
        {"--hangup-after-write", "--silent-after-write"},
        {"--leave-after", "4", "--next", "late-ok=x"},
        {"--leave-after", "4", "--next", "leave-after=0"},
        {"--leave-after", "4", "--next", "silent-after-write,hangup-after-write"},
        {"--leave-after", "4", "--next", "back,same"},
        {"--no-such-option"},
        {"stray"},
    };
    for (const QStringList& Options : Bad) {
        SCOPED_TRACE(Options.join(' ').toStdString());
        const SimRun Run = RunToEnd(Options);
        EXPECT_EQ(Run.ExitCode, 2);
        EXPECT_TRUE(Run.Out.isEmpty()) << "printed a device for a bad command line";
        EXPECT_FALSE(Run.Err.isEmpty());
    }
}
