// The link under replies of any length and content, arriving at any moment, and a line that hangs
// up: a responder thread plays the module on a pseudo-terminal with random bytes and gaps. The run
// prints its seed; PELLIWEND_TEST_SEED=<seed> plays the same rounds again.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "PtyPair.h"
#include "SimProcess.h"
#include "TestSeed.h"
#include "UComm.h"

namespace {

enum class Answer {
    InTime,  // the first block is handed over well within the wait
    None,    // nothing comes back
    Late,    // the reply starts about when the wait ends
    HangUp,  // maybe part of a reply, then the line goes away
};

const char* NameOf(Answer Kind) {
    switch (Kind) {
        case Answer::InTime:
            return "in time";
        case Answer::None:
            return "none";
        case Answer::Late:
            return "late";
        case Answer::HangUp:
            return "hang-up";
    }
    return "?";
}

struct Piece {
    int GapMs;  // before this piece; for the first, counted from the request's arrival
    QByteArray Bytes;
};

struct Round {
    Answer Kind;
    QList<Piece> Pieces;

    QByteArray Reply() const {
        QByteArray All;
        for (const Piece& P : Pieces) All += P.Bytes;
        return All;
    }
    std::string Describe() const {
        std::ostringstream Text;
        Text << NameOf(Kind) << ":";
        for (const Piece& P : Pieces) Text << " +" << P.GapMs << "ms " << P.Bytes.size() << "B";
        return Text.str();
    }
};

class RoundMaker {
public:
    explicit RoundMaker(unsigned Seed) : FRandom(Seed) {}

    Round Make(Answer Kind) {
        Round R{Kind, {}};
        switch (Kind) {
            case Answer::None:
                break;
            case Answer::InTime:
                // The first block ends at the latest 100 ms after the last of the closely spaced
                // pieces: about 300 ms after the request, well inside the half second of waiting.
                R.Pieces = Pieces(Number(0, 80));
                break;
            case Answer::Late:
                R.Pieces = Pieces(Number(520, 700));
                break;
            case Answer::HangUp:
                if (Number(0, 1) == 1) R.Pieces = Pieces(Number(0, 200));
                break;
        }
        return R;
    }

private:
    int Number(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }

    // A reply of 1..300 random bytes in one to three pieces; a gap between pieces either keeps
    // them in one burst or is long enough to end the block before it.
    QList<Piece> Pieces(int FirstGapMs) {
        QByteArray Reply(Number(1, 300), '\0');
        for (char& Byte : Reply) Byte = char(Number(0, 255));
        const int Count = std::min<int>(Number(1, 3), int(Reply.size()));
        QList<Piece> Result;
        qsizetype At = 0;
        for (int i = 0; i < Count; ++i) {
            const qsizetype Left = Reply.size() - At;
            const qsizetype Size = i + 1 == Count ? Left : Number(1, int(Left) - (Count - i - 1));
            const int Gap = i == 0 ? FirstGapMs : (Number(0, 1) ? Number(0, 30) : Number(120, 250));
            Result.append({Gap, Reply.mid(At, Size)});
            At += Size;
        }
        return Result;
    }

    std::mt19937 FRandom;
};

// Plays one round on the master side: takes the request, then sends the pieces at their gaps.
void Respond(PtyPair& Pty, const Round& R, QByteArray& RequestSeen) {
    RequestSeen = Pty.Read(3000);
    for (const Piece& P : R.Pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(P.GapMs));
        Pty.Write(P.Bytes);
    }
    if (R.Kind == Answer::HangUp) Pty.CloseMaster();
}

// Whatever the exchange ended with, the stored reply is within bounds, is a piece of this round's
// own reply, and text and block agree with its length.
void ExpectStoredReplyFits(const TKVComm& Link, const QByteArray& Reply) {
    const int Length = Link.ReplyLength();
    EXPECT_GE(Length, -1);
    EXPECT_LE(Length, 126);

    QString Text = QStringLiteral("untouched");
    Link.GetReplyText(Text);
    TModuleParams Block;
    std::memset(&Block, 0xEE, sizeof Block);
    Link.GetReplyBlock(Block);
    const QByteArray BlockBytes = ParamsToBytes(Block);

    if (Length == 0) {
        EXPECT_EQ(Text, "untouched");
        EXPECT_EQ(BlockBytes, QByteArray(PARAMS_SIZE, '\0'));
    } else if (Length < 0) {
        EXPECT_TRUE(Text.isEmpty());
        EXPECT_EQ(BlockBytes, QByteArray(PARAMS_SIZE, '\xEE'));
    } else {
        const QByteArray Stored = Text.toLatin1();
        EXPECT_EQ(Stored.size(), Length);
        EXPECT_TRUE(Reply.contains(Stored)) << "the stored reply is not from this exchange";
        const qsizetype Copied = std::min<qsizetype>(Length, PARAMS_SIZE);
        EXPECT_EQ(BlockBytes.left(Copied).toHex(), Stored.left(Copied).toHex());
        EXPECT_EQ(BlockBytes.mid(Copied), QByteArray(PARAMS_SIZE - Copied, '\xEE'));
    }
}

TEST(LinkRandomReplies, EveryExchangeEndsAsTheLineDecidesAndThePortOpensAgain) {
    const unsigned Seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(Seed));
    RoundMaker Maker(Seed);

    QList<Answer> Kinds;
    for (int i = 0; i < 8; ++i) Kinds << Answer::InTime;
    Kinds << Answer::None << Answer::None << Answer::Late << Answer::Late << Answer::HangUp
          << Answer::HangUp;
    std::shuffle(Kinds.begin(), Kinds.end(), std::mt19937(Seed));

    TempPorts Ports;
    auto Pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(Pty->IsValid());
    Ports.Link(1, Pty->SlavePath());
    TKVComm Link;
    ASSERT_TRUE(Link.Open(1));
    TModuleParams Defaults;
    GetDefaultParams(Defaults);

    for (int Index = 0; Index < Kinds.size(); ++Index) {
        const Round R = Maker.Make(Kinds[Index]);
        SCOPED_TRACE("round " + std::to_string(Index) + ", " + R.Describe());
        const QByteArray Request = Index % 2 ? CMD_READ : WriteFrame(Defaults);

        QByteArray RequestSeen;
        std::thread Responder(Respond, std::ref(*Pty), std::cref(R), std::ref(RequestSeen));
        QElapsedTimer Clock;
        Clock.start();
        const bool Answered = Link.SendCommand(Request);
        const qint64 Waited = Clock.elapsed();
        Responder.join();

        EXPECT_LT(Waited, 5000);
        EXPECT_FALSE(Link.Busy());
        EXPECT_EQ(RequestSeen.toHex(), Request.toHex());
        if (R.Kind == Answer::InTime) {
            EXPECT_TRUE(Answered);
        }
        if (R.Kind == Answer::None) {
            EXPECT_FALSE(Answered);
            EXPECT_EQ(Link.ReplyLength(), 0);
        }
        ExpectStoredReplyFits(Link, R.Reply());

        // The rest of a reply may still be coming in; a fresh open starts from a quiet line.
        Link.Close();
        if (R.Kind == Answer::HangUp) {
            Pty = std::make_unique<PtyPair>();
            ASSERT_TRUE(Pty->IsValid());
            Ports.Link(1, Pty->SlavePath());
        }
        ASSERT_TRUE(Link.Open(1)) << Link.OpenFailure().toStdString();
        ASSERT_TRUE(Link.IsOpen());
    }

    // After all that, an ordinary exchange works as on the first day.
    QByteArray RequestSeen;
    const Round Ok{Answer::InTime, {{0, "OK\r\n"}}};
    std::thread Responder(Respond, std::ref(*Pty), std::cref(Ok), std::ref(RequestSeen));
    const bool Answered = Link.SendCommand(CMD_DEFAULT);
    Responder.join();
    ASSERT_TRUE(Answered);
    QString Text;
    Link.GetReplyText(Text);
    EXPECT_TRUE(IsOkReply(Text)) << Text.toStdString();
}

// A seed given in the environment is the one used; anything but a decimal number is refused.
TEST(TestSeed, ComesFromTheEnvironmentWhenGiven) {
    const bool HadSeed = qEnvironmentVariableIsSet("PELLIWEND_TEST_SEED");
    const QByteArray Previous = qgetenv("PELLIWEND_TEST_SEED");
    qputenv("PELLIWEND_TEST_SEED", "3141592653");
    EXPECT_EQ(TestSeed(), 3141592653u);
    if (HadSeed)
        qputenv("PELLIWEND_TEST_SEED", Previous);
    else
        qunsetenv("PELLIWEND_TEST_SEED");

    const std::pair<const char*, std::optional<unsigned>> Rows[] = {
        {"0", 0u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"-1", std::nullopt},
        {" 7", std::nullopt},
        {"00000000001", std::nullopt},
    };
    for (const auto& [Text, Seed] : Rows) EXPECT_EQ(ParseSeed(Text), Seed) << '"' << Text << '"';
}

}  // namespace
