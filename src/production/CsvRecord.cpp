#include "CsvRecord.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <set>

#include "BlockText.h"
#include "CsvText.h"

namespace {

constexpr int FIELD_COUNT = 10;
const QByteArray BYTE_ORDER_MARK("\xEF\xBB\xBF");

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

// The columns as the heading names them.
enum EColumn {
    TIME,
    PORT,
    MODEL,
    VERSION,
    NODE_ID,
    PLAN_ROW,
    OUTCOME,
    DETAIL,
    HELD_NET,
    HELD_NODE
};

TRecordRow RowOf(const QStringList& Cells) {
    TRecordRow Row;
    Row.Port = Cells[PORT];
    Row.Model = Cells[MODEL];
    Row.Version = Cells[VERSION];
    Row.NodeId = Cells[NODE_ID];
    Row.PlanRow = Cells[PLAN_ROW].toInt();
    Row.Outcome = OutcomeFromWord(Cells[OUTCOME]).value_or(TModuleOutcome::MayHold);
    Row.Detail = Cells[DETAIL];
    Row.HeldNetId = Cells[HELD_NET];
    Row.HeldNodeId = Cells[HELD_NODE];
    return Row;
}

QStringList Unguarded(const QStringList& Cells) {
    QStringList Texts;
    for (const QString& Cell : Cells) Texts << Csv::Unguarded(Cell);
    return Texts;
}

// An older run's note of a module whose write was sent, without the outcome of its own.
bool OldNoteOfASentWrite(TModuleOutcome Outcome, const QString& Detail) {
    return Outcome == TModuleOutcome::Interrupted &&
           Detail.contains(QLatin1String("after its write had been sent"));
}

// A row whose node id a resumed run does not give again.
bool SpendsItsNodeId(const TRecordRow& Row) {
    return Row.Outcome == TModuleOutcome::Ok || Row.Outcome == TModuleOutcome::MayHold ||
           OldNoteOfASentWrite(Row.Outcome, Row.Detail);
}

bool IsNodeIdText(const QString& Text) {
    static const QRegularExpression Digits(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    return Digits.match(Text).hasMatch();
}

}  // namespace

QStringList TCsvRecord::Heading() {
    return {QStringLiteral("time"),        QStringLiteral("port"),    QStringLiteral("model"),
            QStringLiteral("version"),     QStringLiteral("node_id"), QStringLiteral("plan_row"),
            QStringLiteral("outcome"),     QStringLiteral("detail"),  QStringLiteral("held_net_id"),
            QStringLiteral("held_node_id")};
}

QString TCsvRecord::InHandPath(const QString& LogPath) {
    // Beside the file itself, whatever link names the log: a run resumed through another name of
    // it finds the note.
    const QString File = QFileInfo(LogPath).canonicalFilePath();
    return (File.isEmpty() ? LogPath : File) + QStringLiteral(".inhand");
}

QByteArray TCsvRecord::Line(const QStringList& Fields) const {
    return Csv::GuardedRow(Fields).toUtf8() + FLineEnd;
}

bool TCsvRecord::WriteRow(const QStringList& Fields) {
    if (!FFile.IsAt(FPath)) {
        FollowReplacement();
        return false;
    }
    const QByteArray Bytes = Line(Fields);
    if (FFile.Append(Bytes)) {
        FWritten.push_back(Bytes);
        return true;
    }
    FError = QStringLiteral("cannot write to the log %1 (%2)").arg(FPath, FFile.Error());
    return false;
}

// Another program saved the log while this run held it (a new file renamed into its place): the
// rows appended since it read the log would be lost with the old file, and a resume would give
// their node ids again. They are written into the new file where it lacks them, and the run
// stops, its row in hand not recorded, so that the resume settles that module.
void TCsvRecord::FollowReplacement() {
    FError = QStringLiteral(
                 "the log %1 was saved over, moved or removed by another program while this "
                 "run held it; the rows it lacked are written into it again. Close it there and "
                 "go on with --resume")
                 .arg(FPath);
    FFile.Close();
    if (!FFile.Open(FPath) || !FFile.Lock()) {
        FError = QStringLiteral(
                     "the log %1 was saved over by another program while this run "
                     "held it, and cannot be taken again (%2); the rows of this run "
                     "from %3 on may be missing from it")
                     .arg(FPath, FFile.Error(), Now());
        return;
    }
    QFile Reader(FPath);
    const QByteArray Content = Reader.open(QIODevice::ReadOnly) ? Reader.readAll() : QByteArray();
    QByteArray Missing;
    if (!Content.isEmpty() && !Content.endsWith('\n')) Missing += FLineEnd;
    // Removed or moved away rather than saved over: the new file gets the whole log again.
    if (Content.isEmpty()) Missing += FOpened;
    for (const QByteArray& Row : FWritten)
        if (!Content.contains(Row.trimmed())) Missing += Row;
    if (!Missing.isEmpty() && !FFile.Append(Missing))
        FError = QStringLiteral(
                     "the log %1 was saved over by another program while this run "
                     "held it, and this run's rows cannot be written into it again "
                     "(%2)")
                     .arg(FPath, FFile.Error());
}

bool TCsvRecord::Repair(const QByteArray& Content, TTail Tail) {
    if (Content.isEmpty() || Content.endsWith('\n')) return true;
    const qsizetype Whole = Content.lastIndexOf('\n') + 1;
    const QByteArray Last = Content.mid(Whole);
    if (Tail == TTail::WholeRow) {
        // Saved without the line end after its last row: the row stays, and gets its line end.
        if (FFile.Append(Last.endsWith('\r') ? QByteArray("\n") : FLineEnd)) {
            FNotices << QStringLiteral(
                            "the log %1 ended in a row without its line end; it reads whole and "
                            "is kept: \"%2\"")
                            .arg(FPath, PrintableText(Last));
            return true;
        }
        FError = QStringLiteral("cannot write to the log %1 (%2)").arg(FPath, FFile.Error());
        return false;
    }
    if (!FFile.Truncate(Whole)) {
        FError = QStringLiteral("the log %1 ends in a torn row, which cannot be taken out (%2)")
                     .arg(FPath, FFile.Error());
        return false;
    }
    FNotices << QStringLiteral("the log %1 ended in a torn row, now taken out: \"%2\"")
                    .arg(FPath, PrintableText(Last));
    return true;
}

bool TCsvRecord::ReadWhole(const QByteArray& Content) {
    QByteArray Text = Content;
    if (Text.startsWith(BYTE_ORDER_MARK)) Text.remove(0, BYTE_ORDER_MARK.size());
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(Text));
    if (!Parsed.Error.isEmpty()) {
        FError = QStringLiteral(
                     "the log %1 cannot be read whole: line %2 opens a quote that is not closed; "
                     "set that line right or give a new file")
                     .arg(FPath)
                     .arg(Parsed.ErrorLine);
        return false;
    }
    FHasHeading = !Parsed.Rows.empty();
    if (!FHasHeading) return true;
    if (Parsed.Rows.front().Fields != Heading()) {
        FError = QStringLiteral(
                     "the log %1 has another heading than this program writes (%2); "
                     "give a new file")
                     .arg(FPath, Heading().join(QLatin1Char(',')));
        return false;
    }
    const qsizetype FirstLineEnd = Text.indexOf('\n');
    if (FirstLineEnd > 0 && Text.at(FirstLineEnd - 1) == '\r') FLineEnd = "\r\n";
    for (std::size_t i = 1; i < Parsed.Rows.size(); ++i) {
        const Csv::TRow& Row = Parsed.Rows[i];
        if (Row.Fields.size() != FIELD_COUNT) {
            FError = QStringLiteral(
                         "the log %1 cannot be read whole: line %2 has %3 fields where the "
                         "heading names %4; set that line right or give a new file")
                         .arg(FPath)
                         .arg(Row.Line)
                         .arg(Row.Fields.size())
                         .arg(FIELD_COUNT);
            return false;
        }
        const QStringList Cells = Unguarded(Row.Fields);
        const std::optional<TModuleOutcome> Outcome = OutcomeFromWord(Cells[OUTCOME]);
        if (!Outcome) {
            FError = QStringLiteral(
                         "the log %1 cannot be read whole: line %2 has the outcome \"%3\", "
                         "which this program does not write; set that line right or give a "
                         "new file")
                         .arg(FPath)
                         .arg(Row.Line)
                         .arg(PrintableText(Cells[OUTCOME]));
            return false;
        }
        TRecordRow Read = RowOf(Cells);
        if (SpendsItsNodeId(Read) && !IsNodeIdText(Read.NodeId)) {
            FError = QStringLiteral(
                         "the log %1 cannot be read whole: line %2 records the node id \"%3\", "
                         "which is not 4 hexadecimal digits; set that line right or give a new "
                         "file")
                         .arg(FPath)
                         .arg(Row.Line)
                         .arg(PrintableText(Read.NodeId));
            return false;
        }
        if (SpendsItsNodeId(Read) && !Cells[PLAN_ROW].isEmpty() && Read.PlanRow < 1) {
            FError = QStringLiteral(
                         "the log %1 cannot be read whole: line %2 records the plan row \"%3\", "
                         "which is no row number; set that line right or give a new file")
                         .arg(FPath)
                         .arg(Row.Line)
                         .arg(PrintableText(Cells[PLAN_ROW]));
            return false;
        }
        FRows.push_back(Read);
    }
    return true;
}

void TCsvRecord::ReadSpent() {
    for (const TRecordRow& Row : FRows) {
        if (!SpendsItsNodeId(Row)) continue;
        const bool Programmed = Row.Outcome == TModuleOutcome::Ok;
        (Programmed ? FSpent.ProgrammedIds : FSpent.MayHoldIds).push_back(Row.NodeId);
        if (Row.PlanRow > 0)
            (Programmed ? FSpent.ProgrammedRows : FSpent.MayHoldRows).push_back(Row.PlanRow);
    }
}

bool TCsvRecord::ReadNotes(bool Resume) {
    const QString InHand = InHandPath(FPath);
    QFile Notes(InHand);
    if (!Notes.exists()) return true;
    if (!Notes.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("cannot read %1 (%2)").arg(InHand, Notes.errorString());
        return false;
    }
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(Notes.readAll()));
    Notes.close();
    // A note whose module has its row already (the run ended between the row and the note's
    // going) is settled.
    std::set<std::pair<QString, QString>> Settled, MayHold;
    for (const TRecordRow& Row : FRows) {
        if (Row.Outcome == TModuleOutcome::MayHold) MayHold.insert({Row.Port, Row.NodeId});
        if (Row.Outcome == TModuleOutcome::Ok || Row.Outcome == TModuleOutcome::AlreadyProgrammed)
            Settled.insert({Row.Port, Row.NodeId});
    }
    for (const Csv::TRow& Note : Parsed.Rows) {
        if (Note.Fields.size() < FIELD_COUNT || Note.Fields.mid(0, FIELD_COUNT) == Heading())
            continue;
        const QStringList Cells = Unguarded(Note.Fields);
        TLeftInHand Left;
        Left.Row = RowOf(Cells);
        if (Settled.count({Left.Row.Port, Left.Row.NodeId})) continue;
        Left.Recorded = MayHold.count({Left.Row.Port, Left.Row.NodeId}) > 0;
        if (Cells.size() > FIELD_COUNT) {
            const QByteArray Block = QByteArray::fromHex(Cells[FIELD_COUNT].toLatin1());
            if (Block.size() == PARAMS_SIZE) Left.Written = ParamsFromBytes(Block);
        }
        Left.Row.Outcome = TModuleOutcome::MayHold;
        Left.Row.Detail = QStringLiteral(
                              "the run before ended between its write and its row; it may "
                              "hold node id %1, which is not given again: set it aside")
                              .arg(Left.Row.NodeId);
        FLeft.push_back(Left);
    }
    if (Resume) {
        for (const TLeftInHand& Left : FLeft) {
            FSpent.MayHoldIds.push_back(Left.Row.NodeId);
            if (Left.Row.PlanRow > 0) FSpent.MayHoldRows.push_back(Left.Row.PlanRow);
            FNotices << QStringLiteral(
                            "a run cut short left the module %1 on %2 in hand after its write "
                            "had been sent: node id %1 is not given again; if that module is "
                            "still on %2 and holds what was written, it is recorded as "
                            "programmed, else as \"may hold\": set it aside")
                            .arg(Left.Row.NodeId, Left.Row.Port);
        }
        return true;
    }
    // A new run on this log: the notes become rows now.
    for (const TLeftInHand& Left : FLeft) {
        if (Left.Recorded) continue;
        if (!WriteRow(Fields(Now(), Left.Row))) return false;
        FNotices << QStringLiteral(
                        "a run cut short left the module %1 on %2 in hand after its write had "
                        "been sent; it is recorded as \"may hold\": set that module aside")
                        .arg(Left.Row.NodeId, Left.Row.Port);
    }
    FLeft.clear();
    QString Reason;
    if (!TSyncedFile::Remove(InHand, Reason)) {
        FError = QStringLiteral("cannot remove %1 (%2)").arg(InHand, Reason);
        return false;
    }
    return true;
}

bool TCsvRecord::Open(const QString& Path, bool Resume) {
    QMutexLocker Locked(&FLock);
    FPath = Path;
    FNotices.clear();
    if (Resume && !QFile::exists(Path)) {
        FError = QStringLiteral(
                     "--resume: the log %1 does not exist; give the log of the run to go on "
                     "with, or leave --resume out for a new run")
                     .arg(Path);
        FWrongInput = true;
        return false;
    }
    if (!FFile.Open(Path)) {
        FError = QStringLiteral("cannot open the log %1 (%2)").arg(Path, FFile.Error());
        return false;
    }
    if (!FFile.Lock()) {
        FError = FFile.HeldElsewhere()
                     ? QStringLiteral(
                           "the log %1 is held by another run (pelliwend-cli batch or "
                           "pelliwend-bench); one log takes one run at a time")
                           .arg(Path)
                     : QStringLiteral("cannot lock the log %1 (%2)").arg(Path, FFile.Error());
        FFile.Close();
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
        FWrongInput = true;
        return false;
    }
    // Checked whole before anything is changed: a log that cannot be read is left as it is.
    const qsizetype LastLineEnd = Content.lastIndexOf('\n');
    const QByteArray Last = Content.mid(LastLineEnd + 1);
    if (Last.indexOf('\r') >= 0 && Last.indexOf('\r') < Last.size() - 1) {
        // Its lines end in a carriage return alone: the whole log would look like one torn row.
        FError = QStringLiteral(
                     "the log %1 cannot be read whole: its lines end in a carriage return "
                     "alone; save it with CR LF or LF line ends, or give a new file")
                     .arg(FPath);
        FWrongInput = true;
        FFile.Close();
        return false;
    }
    // What follows the last line end is a row cut short as it was written, or a whole row
    // saved without its line end (as some editors and spreadsheets save), which is kept.
    TTail Tail = TTail::Torn;
    if (!Last.isEmpty() && ReadWhole(Content + '\n') && FHasHeading) {
        Tail = TTail::WholeRow;
    } else {
        FRows.clear();
        FError.clear();
        if (!ReadWhole(Content.left(LastLineEnd + 1))) {
            FWrongInput = true;
            FFile.Close();
            return false;
        }
    }
    if (!Repair(Content, Tail)) return false;
    // A log of empty lines only (a file made by hand, perhaps with byte-order marks) has no
    // heading yet either; the heading takes their place, so that it is the log's first line.
    if (!FHasHeading) {
        if (!Content.isEmpty() && !FFile.Truncate(0)) {
            FError = QStringLiteral("cannot write to the log %1 (%2)").arg(FPath, FFile.Error());
            return false;
        }
        if (!WriteRow(Heading())) return false;
    }
    if (Resume) ReadSpent();
    if (!ReadNotes(Resume)) return false;
    // What the log holds now, for a log removed while the run holds it; rows from here on are
    // kept in FWritten.
    FWritten.clear();
    QFile Reader(Path);
    FOpened =
        FFile.IsRegular() && Reader.open(QIODevice::ReadOnly) ? Reader.readAll() : QByteArray();
    return true;
}

QByteArray TCsvRecord::NotesText() const {
    QStringList NoteHeading = Heading();
    NoteHeading << QStringLiteral("written");
    QByteArray Bytes = Csv::GuardedRow(NoteHeading).toUtf8() + '\n';
    const auto Add = [&](const TRecordRow& Row, const std::optional<TModuleParams>& Written) {
        QStringList Cells = Fields(Now(), Row);
        Cells << (Written ? QString::fromLatin1(ParamsToBytes(*Written).toHex().toUpper())
                          : QString());
        Bytes += Csv::GuardedRow(Cells).toUtf8() + '\n';
    };
    for (const TLeftInHand& Left : FLeft) Add(Left.Row, Left.Written);
    for (const auto& [Slot, Note] : FInHand) Add(Note.Row, Note.Written);
    return Bytes;
}

bool TCsvRecord::WriteInHand() {
    const QString InHand = InHandPath(FPath);
    QString Reason;
    if (FInHand.empty() && FLeft.empty()) {
        if (!QFile::exists(InHand) || TSyncedFile::Remove(InHand, Reason)) return true;
        FError = QStringLiteral("cannot remove %1 (%2)").arg(InHand, Reason);
        return false;
    }
    if (TSyncedFile::Replace(InHand, NotesText(), Reason)) return true;
    FError = QStringLiteral("cannot write %1 (%2)").arg(InHand, Reason);
    return false;
}

bool TCsvRecord::NoteInHand(int Slot, const TRecordRow& Row, const TModuleParams& Written) {
    QMutexLocker Locked(&FLock);
    if (!FFile.IsRegular()) return true;  // a log on a device or pipe has no place beside it
    TLeftInHand Note;
    Note.Row = Row;
    Note.Row.Outcome = TModuleOutcome::MayHold;
    Note.Row.Detail = QStringLiteral("its write had been sent when the run ended");
    Note.Written = Written;
    FInHand[Slot] = Note;
    return WriteInHand();
}

TRunRecord::TAdded TCsvRecord::Add(int Slot, const TRecordRow& Row) {
    QMutexLocker Locked(&FLock);
    if (!WriteRow(Fields(Now(), Row))) return TAdded::Failed;
    if (FInHand.erase(Slot) == 0) return TAdded::Recorded;
    // The row is in: should the note stay behind, the next opening finds it settled.
    WriteInHand();
    return TAdded::Recorded;
}

std::optional<TLeftInHand> TCsvRecord::AdoptLeftInHand(int Slot, const QString& Port) {
    QMutexLocker Locked(&FLock);
    for (auto It = FLeft.begin(); It != FLeft.end(); ++It) {
        if (It->Row.Port != Port) continue;
        const TLeftInHand Left = *It;
        FLeft.erase(It);
        FInHand[Slot] = Left;  // the same note, now the station's: the file stays as it is
        return Left;
    }
    return std::nullopt;
}

void TCsvRecord::ForgetInHand(int Slot) {
    QMutexLocker Locked(&FLock);
    if (FInHand.erase(Slot) > 0) WriteInHand();
}

QString TCsvRecord::Error() const {
    QMutexLocker Locked(&FLock);
    return FError;
}
