/*
 * Turns the evidence of one write into a verdict by a chain of tests in which the first that fits
 * decides: no block read back, the written block, the old block, any other block. The order
 * carries meaning, because each test relies on the earlier ones having failed.
 */
#include "WriteRule.h"

#include "BlockText.h"
#include "Fields.h"
#include "Plan.h"

namespace {

using TSettle = TNodeAllocator::TSettle;

TWriteVerdict Verdict(TModuleOutcome Outcome, const QString& Detail, TSettle Settle) {
    TWriteVerdict V;
    V.Outcome = Outcome;
    V.Detail = Detail;
    V.Settle = Settle;
    // A module whose allocation goes back to the pool is still set aside: Settle and SetAside
    // answer different questions.
    V.SetAside = Outcome != TModuleOutcome::Ok;
    return V;
}

QString MayHoldWords(const TWriteEvidence& E) {
    return QStringLiteral("it may hold node id %1, which is not given again")
        .arg(NodeIdText(E.NodeId));
}

}  // namespace

TWriteVerdict JudgeWrite(const TWriteEvidence& E) {
    const bool Confirmed = E.Answer == TOutcome::Done;
    // Used only when the write was not confirmed, as there is no failure to tell otherwise.
    const QString Answer = QStringLiteral("write: ") + E.AnswerFailure;
    if (!E.EndedBy.isEmpty() && !E.ReadBack)
        return Verdict(TModuleOutcome::MayHold,
                       QStringLiteral("the run was ended (%1) after its write had been sent; %2")
                           .arg(E.EndedBy, MayHoldWords(E)),
                       TSettle::MayHold);
    if (!E.ReadBack)
        return Verdict(TModuleOutcome::MayHold,
                       QStringLiteral("%1read back: %2; %3")
                           .arg(Confirmed ? QString() : Answer + QStringLiteral("; "),
                                E.ReadFailure, MayHoldWords(E)),
                       TSettle::MayHold);
    // Compared with the written block before the old one: if Held and Written are equal, both
    // tests would fit, and the id must count as programmed rather than go back. From here on
    // ReadBack is known to hold a block.
    if (*E.ReadBack == E.Written)
        return Verdict(TModuleOutcome::Ok,
                       Confirmed ? QString()
                                 : Answer + QStringLiteral("; it reads back what was written, "
                                                           "so its answer was lost"),
                       TSettle::Programmed);
    // Held A, written B, read back A: the allocation is free again whatever the module answered.
    // The answer only chooses the outcome and its words.
    if (*E.ReadBack == E.Held)
        return Confirmed ? Verdict(TModuleOutcome::VerifyFailed,
                                   QStringLiteral("confirmed, but reads back differently: ") +
                                       NotHeld(E.Written, *E.ReadBack),
                                   TSettle::NotHeld)
                         : Verdict(E.Answer == TOutcome::NoAnswer ? TModuleOutcome::NoAnswer
                                                                  : TModuleOutcome::Failed,
                                   Answer + QStringLiteral("; it still holds the block it had"),
                                   TSettle::NotHeld);
    const QString Differs = UnknownCodes(*E.ReadBack).empty()
                                ? QStringLiteral("reads back differently: ")
                                : QStringLiteral("reads back a block that is not valid: ");
    return Verdict(TModuleOutcome::MayHold,
                   QStringLiteral("%1%2%3; %4")
                       .arg(Confirmed ? QStringLiteral("confirmed, but ") : Answer + "; ", Differs,
                            NotHeld(E.Written, *E.ReadBack), MayHoldWords(E)),
                   TSettle::MayHold);
}
