/*
 * Reads the options of a module series and plays it. ReadSeriesOptions turns each --next into a
 * TNextModule through ParseNext. When LeaveDue is true, Leave lets the last reply out, takes the
 * line down or silences the module, waits the gap and sets up the successor. The successor's name,
 * faults and reply limit are written into the live options, which the module refers to as well;
 * its block goes in through Become. A copy of the first module's options supplies what an item
 * leaves out.
 */
#include "SimSeries.h"

#include <poll.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>

#include "HexBytes.h"
#include "LineWriter.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "SimSignals.h"

namespace {

// "model=PW868,module-version=2.0,block=<28 hex digits>,ignore-writes,leave-after=3,miss=4:1,...";
// "same" or empty for a module like the first, without its faults; "back" for the one that just left.
std::optional<TNextModule> ParseNext(const QString& Module) {
    // Returned as it is, its optionals are empty, and Leave then takes name, block and reply limit
    // from the first module.
    TNextModule Next;
    if (Module.isEmpty() || Module == QLatin1String("same")) return Next;
    // Works as the whole text alone: "back,miss=4:1" goes on to the loop below and is refused
    // there.
    if (Module == QLatin1String("back")) {
        Next.Back = true;
        return Next;
    }
    for (const QString& Item : Module.split(QLatin1Char(','))) {
        // The position tells the forms apart: below 0 is a bare word, above 0 a key with a value.
        // "ignore-writes=1" and a bare "late-ok" match no branch and are refused, as are "=x" and
        // the empty item after a trailing comma.
        const qsizetype Equals = Item.indexOf(QLatin1Char('='));
        const QString Key = Equals < 0 ? Item : Item.left(Equals);
        const QString Value = Equals < 0 ? QString() : Item.mid(Equals + 1);
        TModuleFaults& Faults = Next.Faults;
        if (Equals < 0 && Key == QLatin1String("ignore-writes")) {
            Faults.IgnoreWrites = true;
        } else if (Equals < 0 && Key == QLatin1String("silent-after-write")) {
            Faults.SilentAfterWrite = true;
        } else if (Equals < 0 && Key == QLatin1String("hangup-after-write")) {
            Faults.HangupAfterWrite = true;
        } else if (Equals > 0 && Key == QLatin1String("late-ok")) {
            Faults.LateOkMs = ParseCount(Value, MAX_OPTION_MS);
            if (!Faults.LateOkMs) return std::nullopt;
        } else if (Equals > 0 && Key == QLatin1String("first-reads")) {
            const std::optional<QList<QByteArray>> Reads = ParseHexList(Value);
            if (!Reads) return std::nullopt;
            Faults.FirstReads = *Reads;
        } else if (Equals > 0 && Key == QLatin1String("miss")) {
            const std::optional<TMiss> Stretch = ParseMiss(Value);
            if (!Stretch) return std::nullopt;
            // Appends, so miss can be repeated; a repeat of another valued key overwrites the
            // earlier one.
            Faults.Misses.append(*Stretch);
        } else if (Equals > 0 && Key == QLatin1String("leave-after")) {
            Next.LeaveAfter = ParseCount(Value, 1000000);
            if (!Next.LeaveAfter || *Next.LeaveAfter < 1) return std::nullopt;
        } else if (Equals > 0 && Key == QLatin1String("model")) {
            Next.Model = Value.toLatin1();
        } else if (Equals > 0 && Key == QLatin1String("module-version")) {
            Next.Version = Value.toLatin1();
        } else if (Equals > 0 && Key == QLatin1String("block")) {
            const std::optional<QByteArray> Bytes = ParseHexBytes(Value);
            if (!Bytes || Bytes->size() != PARAMS_SIZE) return std::nullopt;
            Next.Block = ParamsFromBytes(*Bytes);
        } else {
            return std::nullopt;
        }
    }
    // Waits until all items are read, since conflicting faults may come in any order.
    if (!WriteFaultsAgree(Next.Faults)) return std::nullopt;
    return Next;
}

// Sleeps Milliseconds unless a stop is asked for; false then.
bool GapSleep(int Milliseconds) {
    pollfd Wake{SimSignals::WakeFd(), POLLIN, 0};
    timespec Start{};
    clock_gettime(CLOCK_MONOTONIC, &Start);
    // poll may return early for a signal, so each round works out the time left from the monotonic
    // clock. With a gap of 100 ms and a wake-up after 40, the next poll waits 60.
    for (;;) {
        if (SimSignals::StopRequested()) return false;
        timespec Now{};
        clock_gettime(CLOCK_MONOTONIC, &Now);
        // The nanosecond part may be negative: from 5.9 s to 6.0 s gives 1000 - 900 = 100.
        const long long Spent =
            (Now.tv_sec - Start.tv_sec) * 1000LL + (Now.tv_nsec - Start.tv_nsec) / 1000000;
        if (Spent >= Milliseconds) return true;
        // Empties the pipe, which would otherwise stay readable and turn the wait into a busy
        // loop. The count is discarded, so a SIGUSR1 during the gap does not switch answering.
        if (poll(&Wake, 1, int(Milliseconds - Spent)) > 0) SimSignals::TakeToggles();
    }
}

// What the tool sent while no module was there reaches none.
void DropRequests(int Master) {
    char Buffer[4096];
    // Ends at the first read that gives 0 or -1. This needs a non-blocking master, as a blocking
    // read would wait here for the next request.
    while (read(Master, Buffer, sizeof Buffer) > 0) {
    }
}

}  // namespace

void AddSeriesOptions(QCommandLineParser& Parser) {
    Parser.addOption(QCommandLineOption(
        QStringLiteral("leave-after"),
        QStringLiteral("Play module after module: each leaves after this many replies (then the "
                       "next of --next comes, or the simulator ends). Each module's coming is "
                       "told as \"## module <k> [<device>]\", from 1."),
        QStringLiteral("n")));
    Parser.addOption(QCommandLineOption(
        QStringLiteral("next"),
        QStringLiteral("Another module after the one before (repeatable): \"back\" (the one "
                       "that left, as it left), \"same\" (one like the first), or items "
                       "separated by commas: model=NAME, module-version=TEXT, block=HEX, "
                       "leave-after=N, and its own faults ignore-writes, silent-after-write, "
                       "late-ok=MS, hangup-after-write, first-reads=HEX[:HEX...], miss=N:K "
                       "(repeatable)."),
        QStringLiteral("module")));
    Parser.addOption(
        QCommandLineOption(QStringLiteral("gap"),
                           QStringLiteral("Between one module leaving and the next coming (100)."),
                           QStringLiteral("ms")));
    Parser.addOption(QCommandLineOption(
        QStringLiteral("swap"),
        QStringLiteral("The next module comes behind the same device (a swap behind a fixed "
                       "adapter) instead of on a new device.")));
}

bool ReadSeriesOptions(const QCommandLineParser& Parser, TSimSeriesOptions& Series,
                       QString& Error) {
    if (Parser.isSet(QStringLiteral("leave-after"))) {
        Series.LeaveAfter = ParseCount(Parser.value(QStringLiteral("leave-after")), 1000000);
        if (!Series.LeaveAfter || *Series.LeaveAfter < 1) {
            Error = QStringLiteral("--leave-after wants a number from 1, not \"%1\"")
                        .arg(Parser.value(QStringLiteral("leave-after")));
            return false;
        }
    }
    if (Parser.isSet(QStringLiteral("gap"))) {
        const std::optional<int> Gap =
            ParseCount(Parser.value(QStringLiteral("gap")), MAX_OPTION_MS);
        if (!Gap) {
            Error = QStringLiteral("--gap wants a number from 0 to %1, not \"%2\"")
                        .arg(MAX_OPTION_MS)
                        .arg(Parser.value(QStringLiteral("gap")));
            return false;
        }
        Series.GapMs = *Gap;
    }
    Series.Swap = Parser.isSet(QStringLiteral("swap"));
    for (const QString& Module : Parser.values(QStringLiteral("next"))) {
        const std::optional<TNextModule> Next = ParseNext(Module);
        if (!Next) {
            Error =
                QStringLiteral(
                    "--next wants \"back\", \"same\" or items model=, module-version=, block=HEX, "
                    "leave-after=N, ignore-writes, silent-after-write, late-ok=MS, "
                    "hangup-after-write, first-reads=HEX[:HEX...], miss=N:K (one fault of a "
                    "write's answer at most); not \"%1\"")
                    .arg(Module);
            return false;
        }
        Series.Next.push_back(*Next);
    }
    // Without a limit the series is not active and LeaveDue stays false, so the listed modules
    // would never come.
    if (!Series.Next.empty() && !Series.LeaveAfter) {
        Error = QStringLiteral("--next needs --leave-after: when each module leaves");
        return false;
    }
    return true;
}

// FFirst is a copy and must be taken while Live still describes the first module, because Leave
// overwrites Live. The other objects are held by reference and have to outlive the series.
TSimSeries::TSimSeries(TSimOptions& Live, TSimModule& Module, TPty& Pty, TOpenWatch& Users,
                       TPortLink& Link)
    : FLive(Live), FFirst(Live), FModule(Module), FPty(Pty), FUsers(Users), FLink(Link) {}

bool TSimSeries::LeaveDue() const {
    // Active() guards the dereference, as LeaveAfter is empty without --leave-after. With a limit
    // of 3 this turns true at the third reply.
    return FLive.Series.Active() && FModule.Replies() >= *FLive.Series.LeaveAfter;
}

// Call it when LeaveDue is true: it dereferences the first module's LeaveAfter. LastGone also
// covers a stop asked for during the gap.
TSimSeries::TLeft TSimSeries::Leave(TLineWriter& Writer) {
    // With two --next items FNext is 0, 1 and then 2, when the list is used up; with none, the
    // first module is also the last.
    const bool Last = FNext >= FLive.Series.Next.size();
    const bool Swap = FLive.Series.Swap;
    // The last reply gets its chance to be read before a hang-up discards it.
    bool Waiting = Writer.Wait(20);
    // Steps of 5 up to 2000 make at most 400 rounds, and fewer once all is read or nobody has the
    // device open.
    for (int Waited = 0; Waiting && !Swap && FUsers.InUse() && FPty.Unread() > 0 && Waited < 2000;
         Waited += 5)
        Waiting = Writer.Wait(5);
    if (!Waiting) return TLeft::LastGone;
    if (Last || !Swap) {
        // The link goes before the device, so that it does not point to a closed one.
        FLink.Remove();
        FPty.Close();
    } else {
        FModule.SetAnswering(false);
    }
    if (Last) return TLeft::LastGone;

    if (!GapSleep(FLive.Series.GapMs)) return TLeft::LastGone;
    // The reference stays valid to the end, as nothing below changes the Next vector.
    const TNextModule& Next = FLive.Series.Next[FNext++];
    // A copy, because Block() refers to the module's own member, which Become replaces.
    const TModuleParams LeftWith = FModule.Block();
    if (!Next.Back) {
        // Falls back to the first module, not to the one that just left.
        FLive.Model = Next.Model.value_or(FFirst.Model);
        FLive.Version = Next.Version.value_or(FFirst.Version);
    }
    FLive.Faults = Next.Faults;
    // With --leave-after 5, an item leave-after=3 and then "same", the limits run 5, 3, 5. The 5
    // comes from FFirst, since the live value has been overwritten.
    FLive.Series.LeaveAfter = Next.LeaveAfter.value_or(*FFirst.Series.LeaveAfter);
    if (Swap) {
        // Must come before Become, which makes the module answer again.
        DropRequests(FPty.Master());
    } else {
        if (!FPty.Open()) {
            std::fprintf(stderr, "pelliwend-sim: no new device: %s\n", qPrintable(FPty.Error()));
            return TLeft::Failed;
        }
        if (!FUsers.Start(FPty.SlavePath()))
            std::fputs("pelliwend-sim: cannot watch the new device\n", stderr);
        QString Error;
        if (FLive.LinkPort != 0 && !FLink.Make(FLive.LinkPort, FPty.SlavePath(), Error)) {
            std::fprintf(stderr, "pelliwend-sim: %s\n", qPrintable(Error));
            return TLeft::Failed;
        }
    }
    FModule.Become(Next.Back ? LeftWith : Next.Block.value_or(FFirst.Block));
    // FNext has already moved on, so the first --next is announced as module 2.
    SimLog::Line("## module " + QByteArray::number(qulonglong(FNext + 1)) +
                 (Swap ? QByteArray() : " " + QFile::encodeName(FPty.SlavePath())));
    return Swap ? TLeft::NextHere : TLeft::NextOnNewLine;
}
