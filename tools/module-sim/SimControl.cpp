/*
 * Turns lines from standard input into changes of the live options, the module's answering state
 * and the device. Take splits the input into lines and Run carries out each one. A hangup closes
 * the device at once and starts a countdown; the main loop polls for no longer than MsUntilReturn
 * and calls ReturnIfDue, after which it needs a new writer, because the master descriptor is a new
 * one.
 */
#include "SimControl.h"

#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "HexBytes.h"
#include "LineWriter.h"
#include "SimLog.h"

namespace {
constexpr int MAX_MS = 24 * 60 * 60 * 1000;

// Refuses an empty text too, as toInt fails on it.
std::optional<int> Milliseconds(const QByteArray& Text) {
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    if (!Ok || Value < 0 || Value > MAX_MS) return std::nullopt;
    return Value;
}

const std::uint8_t KNOWN_COMMANDS[] = {0xAA, 0x01, 0x02, 0x03};
}  // namespace

// FInitial is a copy made before any command runs, while FLive refers to the caller's options, so
// a change there reaches the loop directly.
TSimControl::TSimControl(TSimOptions& Live, TSimModule& Module, TPty& Pty, TOpenWatch& Users,
                         TPortLink& Link)
    : FLive(Live), FInitial(Live), FModule(Module), FPty(Pty), FUsers(Users), FLink(Link) {}

bool TSimControl::Take(TLineWriter& Writer) {
    // Called when poll() found standard input readable, so this read does not block.
    char Buffer[1024];
    const ssize_t Count = read(FFd, Buffer, sizeof Buffer);
    if (Count == 0 || (Count < 0 && errno != EINTR && errno != EAGAIN)) {
        FFd = -1;  // nobody will send commands any more
        return true;
    }
    if (Count < 0) return true;
    FPending.append(Buffer, Count);
    // Several lines in one read run in order, and an unfinished one waits for the next read:
    // "silent\ndel" runs silent and keeps "del".
    for (qsizetype End; (End = FPending.indexOf('\n')) >= 0;) {
        const QByteArray Line = FPending.left(End).trimmed();
        FPending.remove(0, End + 1);
        if (!Line.isEmpty() && !Run(Line, Writer)) return false;
    }
    return true;
}

void TSimControl::Confirm(const QByteArray& Line) { SimLog::Line("## " + Line); }

bool TSimControl::Run(const QByteArray& Line, TLineWriter& Writer) {
    const qsizetype Space = Line.indexOf(' ');
    const QByteArray Name = Space < 0 ? Line : Line.left(Space);
    const QByteArray Value = Space < 0 ? QByteArray() : Line.mid(Space + 1).trimmed();
    // The value is read both ways and the name decides which counts: "10" is the byte 0x10 for ok
    // and ten milliseconds for delay. A missing value is a valid empty byte string but no number,
    // so "ok" alone is accepted and "delay" alone is answered with "?".
    const std::optional<QByteArray> Bytes = ParseHexBytes(QString::fromLatin1(Value));
    const std::optional<int> Ms = Milliseconds(Value);

    if (Name == "answer" || Name == "silent") {
        FModule.SetAnswering(Name == "answer");
    } else if (Name == "delay" && Ms) {
        FLive.DelayMs = *Ms;
    } else if (Name == "split" && Ms) {
        FLive.SplitMs = *Ms > 0 ? std::optional<int>(*Ms) : std::nullopt;
    } else if (Name == "ok" && Bytes) {
        FLive.OkText = *Bytes;
    } else if (Name == "reply" && Value == "off") {
        // Goes back to the replies held at the start, which need not be none.
        FLive.FixedReplies = FInitial.FixedReplies;
    } else if (Name == "reply" && Bytes) {
        for (const std::uint8_t Command : KNOWN_COMMANDS) FLive.FixedReplies[Command] = *Bytes;
    } else if (Name == "send" && Bytes) {
        // While the line is down nothing is sent, though the command is still confirmed.
        if (!LineDown()) {
            SimLog::Sent(*Bytes);
            if (!Writer.Send(*Bytes)) return false;
        }
    } else if (Name == "hangup" && Ms) {
        // A second hangup while the line is down just restarts the countdown: "hangup 5000" and
        // three seconds later "hangup 1000" bring the line back four seconds after the first. The
        // link goes before the device, so it does not point at a closed one.
        if (!LineDown()) {
            FLink.Remove();
            FPty.Close();
        }
        FReturnAfterMs = *Ms;
        FDownFor.start();
    } else if (Name == "clear") {
        FLive = FInitial;
        // The answering state is held by the module, so restoring the options does not reset it. A
        // running hangup countdown goes on.
        FModule.SetAnswering(!FInitial.Silent);
    } else {
        Confirm("? " + Line);
        return true;
    }
    Confirm(Line);
    return true;
}

int TSimControl::MsUntilReturn() const {
    if (!FReturnAfterMs) return -1;
    // Clamped at zero, because a negative timeout would make poll wait without end.
    return int(std::max<qint64>(0, *FReturnAfterMs - FDownFor.elapsed()));
}

bool TSimControl::ReturnIfDue() {
    if (!FReturnAfterMs || MsUntilReturn() > 0) return true;
    FReturnAfterMs.reset();
    if (!FPty.Open()) {
        std::fprintf(stderr, "pelliwend-sim: no new device: %s\n", qPrintable(FPty.Error()));
        return false;
    }
    // Watching starts before the link is made, so that an opening through the link is counted. A
    // failure is just reported, as the device then counts as in use.
    if (!FUsers.Start(FPty.SlavePath()))
        std::fputs("pelliwend-sim: cannot watch the new device\n", stderr);
    QString Error;
    if (FLive.LinkPort != 0 && !FLink.Make(FLive.LinkPort, FPty.SlavePath(), Error)) {
        std::fprintf(stderr, "pelliwend-sim: %s\n", qPrintable(Error));
        return false;
    }
    Confirm("back " + QFile::encodeName(FPty.SlavePath()));
    return true;
}
