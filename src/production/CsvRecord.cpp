#include "CsvRecord.h"

#include <QDateTime>
#include <QFile>

#include "BlockText.h"
#include "CsvText.h"

namespace {

QString Now() {
    QDateTime Time = QDateTime::currentDateTime();
    Time = Time.toOffsetFromUtc(Time.offsetFromUtc());  // the time with its offset from UTC
    return Time.toString(Qt::ISODate);
}

QStringList Fields(const QString& Time, const TRecordRow& Row) {
    return {Time,
            Row.Port,
            Row.Model,
            Row.Version,
            Row.NodeId,
            Row.PlanRow > 0 ? QString::number(Row.PlanRow) : QString(),
            OutcomeWord(Row.Outcome),
            Row.Detail,
            Row.HeldNetId,
            Row.HeldNodeId};
}

QByteArray Line(const QStringList& Fields) { return Csv::Row(Fields).toUtf8() + '\n'; }

}  // namespace

QStringList TCsvRecord::Heading() {
    return {QStringLiteral("time"),        QStringLiteral("port"),    QStringLiteral("model"),
            QStringLiteral("version"),     QStringLiteral("node_id"), QStringLiteral("plan_row"),
            QStringLiteral("outcome"),     QStringLiteral("detail"),  QStringLiteral("held_net_id"),
            QStringLiteral("held_node_id")};
}

QString TCsvRecord::InHandPath(const QString& LogPath) {
    return LogPath + QStringLiteral(".inhand");
}

bool TCsvRecord::WriteRow(const QStringList& Fields) {
    if (FFile.Append(Line(Fields))) return true;
    FError = QStringLiteral("cannot write to the log %1 (%2)").arg(FPath, FFile.Error());
    return false;
}

bool TCsvRecord::Repair(const QByteArray& Content) {
    if (Content.isEmpty() || Content.endsWith('\n')) return true;
    const qsizetype Whole = Content.lastIndexOf('\n') + 1;
    const QByteArray Torn = Content.mid(Whole);
    if (!FFile.Truncate(Whole)) {
        FError = QStringLiteral("the log %1 ends in a torn row, which cannot be taken out (%2)")
                     .arg(FPath, FFile.Error());
        return false;
    }
    FNotices << QStringLiteral("the log %1 ended in a torn row, now taken out: \"%2\"")
                    .arg(FPath, PrintableText(Torn));
    return true;
}

void TCsvRecord::ReadBack(const QByteArray& Content) {
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(Content));
    const QStringList Names = Heading();
    const qsizetype NodeColumn = Names.indexOf(QStringLiteral("node_id"));
    const qsizetype RowColumn = Names.indexOf(QStringLiteral("plan_row"));
    const qsizetype OutcomeColumn = Names.indexOf(QStringLiteral("outcome"));
    for (std::size_t i = 1; i < Parsed.Rows.size(); ++i) {
        const QStringList& Fields = Parsed.Rows[i].Fields;
        if (Fields.size() != Names.size()) continue;
        const std::optional<TModuleOutcome> Outcome = OutcomeFromWord(Fields[OutcomeColumn]);
        if (!Outcome || !KeepsItsAllocation(*Outcome) ||
            *Outcome == TModuleOutcome::AlreadyProgrammed)
            continue;
        const bool Programmed = *Outcome == TModuleOutcome::Ok;
        (Programmed ? FSpent.ProgrammedIds : FSpent.MayHoldIds).push_back(Fields[NodeColumn]);
        if (!Fields[RowColumn].isEmpty())
            (Programmed ? FSpent.ProgrammedRows : FSpent.MayHoldRows)
                .push_back(Fields[RowColumn].toInt());
    }
}

bool TCsvRecord::Open(const QString& Path, bool Resume) {
    QMutexLocker Locked(&FLock);
    FPath = Path;
    FNotices.clear();
    if (!FFile.Open(Path)) {
        FError = QStringLiteral("cannot open the log %1 (%2)").arg(Path, FFile.Error());
        return false;
    }
    QByteArray Content;
    if (FFile.IsRegular()) {
        QFile Reader(Path);
        if (!Reader.open(QIODevice::ReadOnly)) {
            FError = QStringLiteral("cannot read the log %1 (%2)").arg(Path, Reader.errorString());
            return false;
        }
        Content = Reader.readAll();
    } else if (Resume) {
        FError = QStringLiteral("--resume: the log %1 is no file that can be read back").arg(Path);
        return false;
    }
    if (!Repair(Content)) return false;
    Content.truncate(Content.lastIndexOf('\n') + 1);

    const QByteArray HeadingLine = Line(Heading());
    if (Content.isEmpty()) {
        if (!WriteRow(Heading())) return false;
    } else if (!Content.startsWith(HeadingLine)) {
        FError = QStringLiteral(
                     "the log %1 has another heading than this program writes (%2); "
                     "give a new file")
                     .arg(Path, QString::fromUtf8(HeadingLine.trimmed()));
        return false;
    }

    // The modules a run cut short had in hand.
    const QString InHand = InHandPath(Path);
    QFile Notes(InHand);
    if (Notes.exists()) {
        if (!Notes.open(QIODevice::ReadOnly)) {
            FError = QStringLiteral("cannot read %1 (%2)").arg(InHand, Notes.errorString());
            return false;
        }
        const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(Notes.readAll()));
        Notes.close();
        for (const Csv::TRow& Row : Parsed.Rows) {
            if (Row.Fields.size() != Heading().size() || Row.Fields == Heading()) continue;
            if (!WriteRow(Row.Fields)) return false;
            FNotices << QStringLiteral(
                            "a run cut short left the module %1 on %2 in hand after "
                            "its write had been sent; it is recorded as interrupted: "
                            "set that module aside")
                            .arg(Row.Fields[4], Row.Fields[1]);
        }
        if (!QFile::remove(InHand)) {
            FError = QStringLiteral("cannot remove %1 (%2)").arg(InHand, Notes.errorString());
            return false;
        }
    }
    if (Resume) ReadBack(Content);
    return true;
}

bool TCsvRecord::WriteInHand() {
    const QString InHand = InHandPath(FPath);
    if (FInHand.empty()) {
        if (QFile::exists(InHand) && !QFile::remove(InHand)) {
            FError = QStringLiteral("cannot remove %1").arg(InHand);
            return false;
        }
        return true;
    }
    QByteArray Bytes = Line(Heading());
    for (const auto& [Slot, Row] : FInHand) Bytes += Line(Fields(Now(), Row));
    QString Reason;
    if (TSyncedFile::Replace(InHand, Bytes, Reason)) return true;
    FError = QStringLiteral("cannot write %1 (%2)").arg(InHand, Reason);
    return false;
}

bool TCsvRecord::NoteInHand(int Slot, const TRecordRow& Row, const TModuleParams& Written) {
    Q_UNUSED(Written);
    QMutexLocker Locked(&FLock);
    if (!FFile.IsRegular()) return true;  // a log on a device or pipe has no place beside it
    TRecordRow Note = Row;
    Note.Outcome = TModuleOutcome::Interrupted;
    Note.Detail = QStringLiteral(
        "the run ended before this module's row was written; its write "
        "had been sent");
    FInHand[Slot] = Note;
    return WriteInHand();
}

TRunRecord::TAdded TCsvRecord::Add(int Slot, const TRecordRow& Row) {
    QMutexLocker Locked(&FLock);
    if (!WriteRow(Fields(Now(), Row))) return TAdded::Failed;
    if (FInHand.erase(Slot) == 0) return TAdded::Recorded;
    return WriteInHand() ? TAdded::Recorded : TAdded::Failed;
}

std::optional<TLeftInHand> TCsvRecord::AdoptLeftInHand(int Slot, const QString& Port) {
    Q_UNUSED(Slot);
    Q_UNUSED(Port);
    return std::nullopt;
}

QString TCsvRecord::Error() const {
    QMutexLocker Locked(&FLock);
    return FError;
}
