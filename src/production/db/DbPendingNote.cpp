/*
 * Turns a list of database rows into a CSV file and back, one line of FIELDS fields for each row.
 * The caller holds the list and hands over all of it at each save. Saving an empty list removes
 * the file and loading a missing file gives an empty list, so the two states are one. The order of
 * the fields and the words for the enums have to agree between saving and loading.
 */
#include "DbPendingNote.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include "CsvText.h"
#include "SyncedFile.h"

namespace {

constexpr int FIELDS = 14;

QString KindWord(TDbRow::TKind Kind) {
    switch (Kind) {
        case TDbRow::TKind::InHand:
            return QStringLiteral("in hand");
        case TDbRow::TKind::EndAlone:
            return QStringLiteral("end");
        case TDbRow::TKind::Row:
            break;
    }
    return QStringLiteral("row");
}

}  // namespace

QString PendingNotePath(const QString& Run, const QString& Bench) {
    const QString Folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/pelliwend/runs");
    // The encoding turns "/" and "@" inside a name into %2F and %40, so a name cannot leave the
    // folder and the "@" between the two names stays the only one: run "a/b" on bench "c@d" gives
    // a%2Fb@c%40d.pending.
    return Folder + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(Run)) +
           QLatin1Char('@') + QString::fromLatin1(QUrl::toPercentEncoding(Bench)) +
           QStringLiteral(".pending");
}

bool SavePendingNote(const QString& Path, const std::vector<TDbRow>& Rows, QString& Error) {
    if (Rows.empty()) {
        if (!QFile::exists(Path) || QFile::remove(Path)) return true;
        Error = QStringLiteral("cannot remove %1").arg(Path);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(Path).absolutePath())) {
        Error = QStringLiteral("cannot make the folder of %1").arg(Path);
        return false;
    }
    QByteArray Bytes;
    // The fields are read back by position in LoadPendingNote: a new one needs FIELDS raised and
    // the same place there.
    for (const TDbRow& Row : Rows)
        Bytes += Csv::Row({Row.Key, Row.Time.toString(Qt::ISODateWithMs), Row.Port, Row.Model,
                           Row.Version, Row.NodeId, QString::number(Row.PlanRow), Row.Outcome,
                           Row.Detail, Row.HeldNetId, Row.HeldNodeId,
                           Row.Index ? QString::number(*Row.Index) : QString(),
                           AllocationEndWord(Row.End), KindWord(Row.Kind)})
                     .toUtf8() +
                 '\n';
    QString Reason;
    if (TSyncedFile::Replace(Path, Bytes, Reason)) return true;
    Error = QStringLiteral("cannot write %1 (%2)").arg(Path, Reason);
    return false;
}

bool LoadPendingNote(const QString& Path, std::vector<TDbRow>& Rows, QString& Error) {
    Rows.clear();
    QFile File(Path);
    if (!File.exists()) return true;
    if (!File.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("cannot read %1 (%2)").arg(Path, File.errorString());
        return false;
    }
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(File.readAll()));
    if (!Parsed.Error.isEmpty()) {
        Error = QStringLiteral("%1 cannot be read whole: %2").arg(Path, Parsed.Error);
        return false;
    }
    // A line with the wrong number of fields stops the reading; the rows before it are then still
    // in Rows, so the list counts only when the answer is true.
    for (const Csv::TRow& Line : Parsed.Rows) {
        const QStringList& F = Line.Fields;
        if (F.size() != FIELDS) {
            Error = QStringLiteral("%1, line %2: %3 fields, not %4")
                        .arg(Path)
                        .arg(Line.Line)
                        .arg(F.size())
                        .arg(FIELDS);
            return false;
        }
        TDbRow Row;
        Row.Key = F[0];
        Row.Time = QDateTime::fromString(F[1], Qt::ISODateWithMs);
        Row.Port = F[2];
        Row.Model = F[3];
        Row.Version = F[4];
        Row.NodeId = F[5];
        Row.PlanRow = F[6].toInt();
        Row.Outcome = F[7];
        Row.Detail = F[8];
        Row.HeldNetId = F[9];
        Row.HeldNodeId = F[10];
        // An empty field means no allocation, which keeps it apart from allocation 0.
        if (!F[11].isEmpty()) Row.Index = F[11].toInt();
        Row.End = AllocationEndFromWord(F[12]);
        // These words are the ones KindWord writes; any other word is read as a plain row.
        Row.Kind = F[13] == QLatin1String("in hand") ? TDbRow::TKind::InHand
                   : F[13] == QLatin1String("end")   ? TDbRow::TKind::EndAlone
                                                     : TDbRow::TKind::Row;
        Rows.push_back(Row);
    }
    return true;
}
