/*
 * Turns each record into one CSV line at the end of the log file. The heading and the records both
 * pass through WriteRow, which quotes where needed, joins and flushes, so Open has to succeed
 * before Add can work.
 */
#include "BatchLog.h"

#include <QDateTime>

bool TBatchLog::Open(const QString& Path) {
    FFile.setFileName(Path);
    if (!FFile.open(QIODevice::Append | QIODevice::WriteOnly)) return false;
    if (FFile.size() == 0)
        return WriteRow({QStringLiteral("time"), QStringLiteral("model"), QStringLiteral("version"),
                         QStringLiteral("node_id"), QStringLiteral("outcome"),
                         QStringLiteral("detail")});
    return true;
}

bool TBatchLog::Add(const QString& Model, const QString& Version, const QString& NodeId,
                    const QString& Outcome, const QString& Detail) {
    // Qt::ISODate leaves the offset out of a plain local time, so the time is first converted to
    // one that carries it.
    QDateTime Now = QDateTime::currentDateTime();
    Now = Now.toOffsetFromUtc(Now.offsetFromUtc());  // the time with its offset from UTC
    return WriteRow({Now.toString(Qt::ISODate), Model, Version, NodeId, Outcome, Detail});
}

QString TBatchLog::Error() const { return FFile.errorString(); }

QString TBatchLog::Field(const QString& Text) {
    static const QString Special = QStringLiteral(",\"\r\n");
    bool Quote = false;
    for (const QChar c : Text) Quote = Quote || Special.contains(c);
    if (!Quote) return Text;
    QString Doubled = Text;
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    Doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + Doubled + QLatin1Char('"');
}

bool TBatchLog::WriteRow(const QStringList& Fields) {
    QStringList Quoted;
    for (const QString& Text : Fields) Quoted << Field(Text);
    const QByteArray Row = Quoted.join(QLatin1Char(',')).toUtf8() + "\n";
    // A short write counts as a failure, and so does a failed flush.
    return FFile.write(Row) == Row.size() && FFile.flush();
}
