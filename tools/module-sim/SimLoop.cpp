#include "SimLoop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "FrameReader.h"
#include "InboundLine.h"
#include "LineWriter.h"
#include "OpenWatch.h"
#include "SimLog.h"
#include "SimSignals.h"

namespace {

// The module answers once it has the whole request: on a paced line that is the request's own line
// time after its first byte, however fast the pseudo-terminal brought it.
bool SendReply(TLineWriter& Writer, const QByteArray& Reply, const TSimOptions& Options,
               const timespec& RequestEnd, int LateMs) {
    if (Options.Pace && !Writer.WaitUntil(RequestEnd)) return false;
    if (Options.DelayMs + LateMs > 0 && !Writer.Wait(Options.DelayMs + LateMs)) return false;
    SimLog::Sent(Reply);
    if (!Options.SplitMs || Reply.size() < 2) return Writer.Send(Reply);
    const qsizetype Half = Reply.size() / 2;
    return Writer.Send(Reply.left(Half)) && Writer.Wait(*Options.SplitMs) &&
           Writer.Send(Reply.mid(Half));
}

// A hang-up discards what the tool has not read yet, so the last reply gets its chance to arrive
// first (the tool reads it at once, unless it has closed its port).
void HangUp(TPty& Pty, TLineWriter& Writer, TOpenWatch& Users) {
    constexpr int SETTLE_MS = 50;
    constexpr int POLL_MS = 5;
    constexpr int MAX_WAIT_MS = 2000;
    bool Waiting = Writer.Wait(SETTLE_MS);
    for (int Waited = 0; Waiting && Users.InUse() && Pty.Unread() > 0 && Waited < MAX_WAIT_MS;
         Waited += POLL_MS)
        Waiting = Writer.Wait(POLL_MS);
    Pty.Close();
}

void ApplyToggles(TSimModule& Module) {
    for (int Toggles = SimSignals::TakeToggles(); Toggles > 0; --Toggles) {
        Module.ToggleAnswering();
        std::fprintf(stderr, "pelliwend-sim: answering %s\n", Module.Answering() ? "on" : "off");
    }
}

}  // namespace

int RunModule(TPty& Pty, TOpenWatch& Users, TSimModule& Module, const TSimOptions& Options,
              TSimControl* Control, TSimSeries* Series) {
    TFrameReader Reader([&Module](std::uint8_t Command) { return Module.IsCommand(Command); });
    TInboundLine Inbound(Options.Pace);
    TLineWriter Writer(Pty.Master(), Options.Pace, [&Users] { return Users.InUse(); });
    if (Module.HangupDue()) {
        Pty.Close();
        return 0;
    }

    pollfd Watched[4] = {{Pty.Master(), POLLIN, 0},
                         {SimSignals::WakeFd(), POLLIN, 0},
                         {Users.Fd(), POLLIN, 0},
                         {Control ? Control->Fd() : -1, POLLIN, 0}};  // a negative one is left out
    // The module in hand leaves the series; a status when the simulator ends with it.
    const auto Leave = [&]() -> std::optional<int> {
        const TSimSeries::TLeft Left = Series->Leave(Writer);
        if (Left == TSimSeries::TLeft::LastGone) return 0;
        if (Left == TSimSeries::TLeft::Failed) return 1;
        if (Left == TSimSeries::TLeft::NextOnNewLine) {
            Watched[0].fd = Pty.Master();
            Watched[2].fd = Users.Fd();
            Writer = TLineWriter(Pty.Master(), Options.Pace, [&Users] { return Users.InUse(); });
            Inbound = TInboundLine(Options.Pace);
        }
        Reader = TFrameReader([&Module](std::uint8_t C) { return Module.IsCommand(C); });
        return std::nullopt;
    };
    while (!SimSignals::StopRequested()) {
        // Also here: the closing may have been noticed while a reply was going out.
        if (Users.TakeLastClose()) Pty.DropUnread();
        if (Control) {
            // The line may have gone down and come back as another device.
            Watched[0].fd = Pty.Master();
            Watched[2].fd = Users.Fd();
            Watched[3].fd = Control->Fd();
        }
        if (poll(Watched, 4, Control ? Control->MsUntilReturn() : -1) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "pelliwend-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        // Not only when the pipe was seen readable: a signal that came while poll() was already
        // returning for the line has run its handler by now, and must count before the request.
        ApplyToggles(Module);
        if (SimSignals::StopRequested()) break;
        if (Users.TakeLastClose()) Pty.DropUnread();
        if (Control) {
            const bool WasDown = Control->LineDown();
            if (!Control->ReturnIfDue()) return 1;
            if (WasDown && !Control->LineDown()) {
                Writer =
                    TLineWriter(Pty.Master(), Options.Pace, [&Users] { return Users.InUse(); });
                Reader = TFrameReader([&Module](std::uint8_t C) { return Module.IsCommand(C); });
                Inbound = TInboundLine(Options.Pace);
                continue;
            }
            if (Watched[3].revents != 0 && !Control->Take(Writer)) return 1;
            if (Control->LineDown()) continue;
        }

        const short LineEvents = Watched[0].revents;
        if (LineEvents == 0) continue;
        char Buffer[4096];
        const ssize_t Count = read(Pty.Master(), Buffer, sizeof Buffer);
        if (Count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (Count <= 0) {
            // The slave descriptor kept open makes this unexpected; ending beats spinning on it.
            std::fprintf(stderr, "pelliwend-sim: the line failed: %s\n",
                         Count < 0 ? std::strerror(errno) : "end of file");
            return 1;
        }
        Reader.Append(QByteArray(Buffer, static_cast<qsizetype>(Count)));
        Inbound.Arrived(static_cast<qsizetype>(Count));

        for (;;) {
            const TFrameReader::TStep Step = Reader.Next();
            Inbound.Consumed(Step.Skipped.size() + (Step.Frame ? Step.Frame->size() : 0));
            if (!Step.Skipped.isEmpty()) SimLog::Skipped(Step.Skipped);
            if (!Step.Frame) break;
            SimLog::Received(*Step.Frame);
            const TSimModule::TAnswer Answer = Module.Handle(*Step.Frame);
            if (!Answer.Fault.isEmpty()) SimLog::Line("## " + Answer.Fault);
            if (Answer.HangUp) {
                // As an adapter pulled: the line goes, and with a series the next module comes.
                if (!Series) {
                    HangUp(Pty, Writer, Users);
                    return 0;
                }
                if (const std::optional<int> Status = Leave()) return *Status;
                break;
            }
            if (!Answer.Reply && !Answer.Counted) continue;
            if (Answer.Reply && !SendReply(Writer, *Answer.Reply, Options,
                                           Inbound.LastConsumedEnd(), Answer.LateMs))
                return SimSignals::StopRequested() ? 0 : 1;
            Module.ReplySent();
            if (Series && Series->LeaveDue()) {
                if (const std::optional<int> Status = Leave()) return *Status;
                break;
            }
            if (Module.HangupDue()) {
                HangUp(Pty, Writer, Users);
                return 0;
            }
        }
    }
    return 0;
}
