/*
 * Sends each request over FLink and turns what comes back into an outcome. A missing reply goes
 * through NoAnswer, and a reply of the wrong form gives BadReply; both leave a sentence in
 * FFailure. Success does not clear that sentence, so it belongs to the last failure and is
 * meaningful only right after one.
 */
#include "ModuleSession.h"

#include "BlockText.h"

namespace {
// The length of "OK" itself, without the trailing bytes, just as Read passes PARAMS_SIZE.
constexpr int OK_LENGTH = 2;
}

TModuleSession::TModuleSession(TPortChoice Port) : FPort(std::move(Port)) {}

bool TModuleSession::Open() {
    // Named as it is now: once the device has gone, the port mapping may lead elsewhere.
    FShown = ChoiceDescription(FPort);
    // A port number above 0 is opened by number, anything else by its device.
    const bool Opened =
        FPort.Port > 0 ? FLink.OpenPort(FPort.Port) : FLink.OpenDevice(FPort.Device);
    if (Opened) return true;
    QString Reason = FLink.OpenFailure();
    if (Reason.isEmpty()) Reason = QStringLiteral("the port could not be opened.");
    FFailure = QStringLiteral("Cannot open %1: %2").arg(FPort.Name, Reason);
    return false;
}

void TModuleSession::Close() { FLink.Close(); }

// Must follow the failed exchange directly, as the link tells only why its last one gave no reply.
// The outcome is the same for each reason; a caller that needs the difference asks NoReply(), as
// WaitUntilGone does.
TOutcome TModuleSession::NoAnswer() {
    switch (FLink.NoReply()) {
        case TKnownLengthLink::TNoReply::DeviceLost:
            FFailure =
                QStringLiteral("The device of %1 went away (unplugged or hung up).").arg(FShown);
            break;
        case TKnownLengthLink::TNoReply::Late:
            FFailure = QStringLiteral(
                           "The module on %1 was still answering when its time was up "
                           "(a reply must be complete within %2 ms).")
                           .arg(FShown)
                           .arg(TKnownLengthLink::REPLY_DEADLINE_MS);
            break;
        case TKnownLengthLink::TNoReply::LineBusy:
            FFailure = QStringLiteral("The line of %1 did not go quiet; nothing more was sent.")
                           .arg(FShown);
            break;
        default:
            FFailure = QStringLiteral("No answer from a module on %1.").arg(FShown);
    }
    return TOutcome::NoAnswer;
}

// Gives no expected length, unlike the other requests, and takes whatever text arrives, so it does
// not answer BadReply.
TOutcome TModuleSession::Identify(TIdentification& Id) {
    const std::optional<QByteArray> Reply = FLink.Exchange(CMD_IDENTIFY);
    if (!Reply) return NoAnswer();
    Id = SplitIdentification(ReplyText(TKnownLengthLink::Body(*Reply)));
    return TOutcome::Done;
}

TOutcome TModuleSession::Read(TModuleParams& Params) {
    const std::optional<QByteArray> Reply = FLink.Exchange(CMD_READ, PARAMS_SIZE);
    if (!Reply) return NoAnswer();
    const QByteArray Block = TKnownLengthLink::Body(*Reply);
    // The size is checked before the bytes are turned into parameters, and Params stays as it was
    // on any failure.
    if (Block.size() != PARAMS_SIZE) {
        FFailure = QStringLiteral(
                       "The module answered the read with %1 bytes where a parameter "
                       "block takes %2; nothing was taken from it.")
                       .arg(Reply->size())
                       .arg(PARAMS_SIZE + TKnownLengthLink::TRAILING_BYTES);
        return TOutcome::BadReply;
    }
    Params = ParamsFromBytes(Block);
    return TOutcome::Done;
}

// Shared by the two requests that are answered with "OK". What is put into the sentence after "did
// not confirm the", so it must read on from there.
TOutcome TModuleSession::Confirmed(const QByteArray& Request, const char* What) {
    const std::optional<QByteArray> Reply = FLink.Exchange(Request, OK_LENGTH);
    if (!Reply) return NoAnswer();
    const QByteArray Text = TKnownLengthLink::Body(*Reply);
    if (IsOkReply(ReplyText(Text))) return TOutcome::Done;
    FFailure = QStringLiteral(
                   "The module did not confirm the %1: it answered \"%2\" where \"OK\" "
                   "was due.")
                   .arg(QLatin1String(What), PrintableText(Text));
    return TOutcome::BadReply;
}

TOutcome TModuleSession::Write(const TModuleParams& Params) {
    return Confirmed(WriteFrame(Params), "write");
}

TOutcome TModuleSession::RestoreDefaults() { return Confirmed(CMD_DEFAULT, "restore of defaults"); }
