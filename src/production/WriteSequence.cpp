/*
 * Sends one write and gathers what its answer and the reads after it show, without judging any of
 * it.
 */
#include "WriteSequence.h"

TWriteSequence::TWriteSequence(TModuleSession& Session, std::function<QString()> EndedBy,
                               std::function<void(const QString&)> Step)
    : FSession(Session), FEndedBy(std::move(EndedBy)), FStep(std::move(Step)) {}

QString FailureClause(const QString& Sentence) {
    QString Clause = Sentence.trimmed();
    if (Clause.endsWith(QLatin1Char('.'))) Clause.chop(1);
    return Clause;
}

TWriteEvidence TWriteSequence::Run(const TModuleParams& Held, const TModuleParams& Written,
                                   quint16 NodeId) {
    TWriteEvidence E;
    E.Held = Held;
    E.Written = Written;
    E.NodeId = NodeId;
    E.Answer = FSession.Write(Written);
    if (E.Answer != TOutcome::Done) E.AnswerFailure = FailureClause(FSession.Failure());
    FStep(QStringLiteral("verifying"));
    // The reads follow even a failed answer, since the write may have arrived all the same.
    // ReadFailure can stay filled from a first read when the second gives a block, so ReadBack is
    // what tells whether there is one.
    for (int Read = 0; Read < READS_AFTER_WRITE && !E.ReadBack; ++Read) {
        // Asked anew before each read, as the run may be ended during the one before.
        E.EndedBy = FEndedBy();
        if (!E.EndedBy.isEmpty()) break;
        TModuleParams Back{};
        if (FSession.Read(Back) == TOutcome::Done)
            E.ReadBack = Back;
        else
            E.ReadFailure = FailureClause(FSession.Failure());
        if (FSession.PortLost()) break;  // nothing more can be read
    }
    return E;
}
