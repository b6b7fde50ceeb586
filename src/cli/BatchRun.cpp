/*
 * Carries one session and one node id through a loop of waiting for a module, programming it,
 * recording the result and waiting for its removal. Stopping() is the common way out: the loop and
 * both waits ask it, but Program does not, so a module once begun is carried through to its
 * record. The status line on stderr is temporary and is cleared before a result is printed over
 * it.
 */
#include "BatchRun.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "BlockText.h"
#include "Console.h"

namespace {

// Between two looks for a module coming or going.
constexpr int POLL_MS = 200;

// Takes the first two bytes in the order they are stored, two hex digits each: 0x00 0x2A gives
// 002A.
QString NodeIdText(const TModuleParams& Params) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(Params.NodeID), 2).toHex().toUpper());
}

}  // namespace

// FNodeId is filled from FSettings, not from the parameter, which has been moved from by then.
// This relies on FSettings being declared before FNodeId. The session and the log are borrowed and
// must outlive the run; the log may be null.
TBatchRun::TBatchRun(TModuleSession& Session, TBatchSettings Settings, TBatchLog* Log)
    : FSession(Session), FSettings(std::move(Settings)), FLog(Log), FNodeId(FSettings.FirstNodeId) {
    // The handler only tells the user; the run itself ends where Stopping() is next asked.
    QObject::connect(&FInterrupt, &TInterrupt::Interrupted, [this] {
        ShowStatus(
            QStringLiteral("Stopping after the module in hand (Ctrl+C again ends at once)."));
    });
}

// A log that can no longer be written ends the run as Ctrl+C does: no module goes unrecorded.
bool TBatchRun::Stopping() const { return FInterrupt.Requested() || FLogFailed; }

bool TBatchRun::Pause(int Milliseconds) {
    // An interrupt that came before the connection below would not end the loop, so it is looked
    // for first.
    if (Stopping()) return false;
    // A local event loop keeps events flowing during the wait, and whichever comes first, the
    // timer or the interrupt, ends it.
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    QObject::connect(&FInterrupt, &TInterrupt::Interrupted, &Loop, &QEventLoop::quit);
    Loop.exec();
    return !Stopping();
}

void TBatchRun::ShowStatus(const QString& Text) {
    if (StatusIsTerminal()) {
        // The carriage return and the erase sequence replace the line that stands there. No line
        // break follows, so the next status can overwrite this one; output that is not a terminal
        // gets whole lines instead.
        std::fprintf(stderr, "\r\033[K%s", Text.toLocal8Bit().constData());
        std::fflush(stderr);
        FStatusShown = true;
    } else {
        std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

void TBatchRun::ClearStatus() {
    // FStatusShown is set only for a terminal, so redirected output never receives the erase
    // sequence.
    if (!FStatusShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    FStatusShown = false;
}

bool TBatchRun::WaitForModule(TIdentification& Id) {
    if (Stopping()) return false;
    ShowStatus(QStringLiteral("Waiting for a module on %1 (node id %2 is next) ...")
                   .arg(ChoiceDescription(FSession.Port()), NodeIdText(FNodeId)));
    while (!Stopping()) {
        // A port that went away with its module is opened again once it is back.
        if ((FSession.IsOpen() && !FSession.PortLost()) || FSession.Open()) {
            if (FSession.Identify(Id) == TOutcome::Done) {
                ClearStatus();
                return true;
            }
            // Closing after a failed identify makes the next round open the port afresh.
            FSession.Close();
        }
        if (!Pause(POLL_MS)) break;
    }
    ClearStatus();
    return false;
}

bool TBatchRun::WaitUntilGone() {
    if (Stopping()) return false;
    ShowStatus(QStringLiteral("Remove the module; waiting until it no longer answers ..."));
    TIdentification Id;
    while (!Stopping()) {
        // A single identify without success counts as removal, and so does a port that is no
        // longer open. The port is left closed, and WaitForModule opens it again.
        if (!FSession.IsOpen() || FSession.Identify(Id) != TOutcome::Done) {
            FSession.Close();
            ClearStatus();
            return true;
        }
        if (!Pause(POLL_MS)) break;
    }
    ClearStatus();
    return false;
}

TBatchRun::TResult TBatchRun::Program(TModuleParams& Written) {
    // Turns a failed session step into a result whose detail names the step, such as "read back: "
    // and the session's own message.
    const auto Failure = [this](TOutcome Outcome, const QString& Step) {
        TResult Result;
        Result.Outcome =
            Outcome == TOutcome::NoAnswer ? QStringLiteral("no answer") : QStringLiteral("failed");
        Result.Detail = Step + QStringLiteral(": ") + FSession.Failure();
        return Result;
    };
    TModuleParams Held{};
    TOutcome Outcome = FSession.Read(Held);
    if (Outcome != TOutcome::Done) return Failure(Outcome, QStringLiteral("read"));
    // The module's own block is the base, so fields the profile leaves out keep their values. The
    // node id is copied in after the profile and therefore wins over one the profile sets.
    Written = Held;
    FSettings.Profile.ApplyTo(Written);
    std::copy(std::begin(FNodeId.NodeID), std::end(FNodeId.NodeID), std::begin(Written.NodeID));
    // Checked on the merged block, so an unknown code that the profile replaces does not refuse
    // the module.
    const std::vector<TUnknownCode> Unknown = UnknownCodes(Written);
    if (!Unknown.empty()) {
        TResult Result;
        Result.Refused = true;
        Result.Outcome = QStringLiteral("refused");
        Result.Detail = QStringLiteral("the module holds codes this program does not know; "
                                       "nothing was written: ") +
                        UnknownCodesText(Unknown, TSetBy::ProfileKey);
        return Result;
    }

    Outcome = FSession.Write(Written);
    if (Outcome != TOutcome::Done) return Failure(Outcome, QStringLiteral("write"));
    Outcome = FSession.Read(Held);
    if (Outcome != TOutcome::Done) return Failure(Outcome, QStringLiteral("read back"));
    TResult Result;
    // Done stays false on a mismatch, so the module counts as failed and its node id is offered
    // again to the next one.
    if (Held != Written) {
        Result.Outcome = QStringLiteral("verify failed");
        Result.Detail = (UnknownCodes(Held).empty()
                             ? QStringLiteral("confirmed, but reads back differently: ")
                             : QStringLiteral("confirmed, but reads back a block that is not "
                                              "valid: ")) +
                        NotHeld(Written, Held);
        return Result;
    }
    Result.Done = true;
    Result.Outcome = QStringLiteral("ok");
    return Result;
}

void TBatchRun::Record(const TIdentification& Id, const QString& NodeId, const TResult& Result) {
    ClearStatus();  // a "Stopping" line may stand there
    const QString Model = PrintableText(Id.Model);
    const QString Version = PrintableText(Id.Version);
    QString Line = QStringLiteral("%1  %2 %3  %4").arg(NodeId, Model, Version, Result.Outcome);
    if (!Result.Detail.isEmpty()) Line += QStringLiteral(" (%1)").arg(Result.Detail);
    PrintLine(Line);
    // FLogFailed in the condition keeps the complaint to one. A run without a log skips all this.
    if (FLog && !FLog->Add(Model, Version, NodeId, Result.Outcome, Result.Detail) && !FLogFailed) {
        FLogFailed = true;
        Complain(QStringLiteral("cannot add to the log (%1); stopping").arg(FLog->Error()));
    }
}

int TBatchRun::Run() {
    // Only successes count towards Count: with a count of 2, the outcomes ok, failed, ok take
    // three modules, and the run still returns EXIT_FAILED. A count of 0 goes straight to the
    // summary.
    while (!Stopping() && !(FSettings.Count && FDone >= *FSettings.Count)) {
        TIdentification Id;
        if (!WaitForModule(Id)) break;
        // Taken as text before StepNodeId changes the id, so that the record shows the one this
        // module was given.
        const QString NodeId = NodeIdText(FNodeId);
        TModuleParams Written{};
        const TResult Result = Program(Written);
        Record(Id, NodeId, Result);
        if (Result.Refused) {
            // The profile must set what the module holds unknown: the run cannot go on as it is.
            FRefused = true;
            break;
        }
        if (Result.Done) {
            ++FDone;
            StepNodeId(FNodeId);
        } else {
            ++FFailed;
        }
        // Asked before the wait for removal, so the last module may stay in place when the run
        // ends.
        if (FSettings.Count && FDone >= *FSettings.Count) break;
        if (!WaitUntilGone()) break;
    }
    QString Summary = QStringLiteral("%1 programmed, %2 failed; the next node id is %3.")
                          .arg(FDone)
                          .arg(FFailed)
                          .arg(NodeIdText(FNodeId));
    if (Stopping()) Summary.prepend(QStringLiteral("Stopped. "));
    ClearStatus();
    PrintLine(Summary);
    if (FRefused) return EXIT_BAD_INPUT;
    return FFailed > 0 || FLogFailed ? EXIT_FAILED : EXIT_DONE;
}
