/*
 * Patches the first creation date found in a finished PDF: the file is read into memory, the stamp
 * is swapped for one of equal length, and the whole content is written back from the start.
 */
#include "PdfCreationDate.h"

#include <QFile>
#include <QRegularExpression>

bool SetPdfCreationDate(const QString& Path, const QDateTime& When, QString& Error) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadWrite)) {
        Error = File.errorString();
        return false;
    }
    QByteArray Pdf = File.readAll();
    // QPdfWriter writes D:YYYYMMDDHHmmSS, then Z in UTC or the offset as +HH'mm' or -HH'mm'.
    static const QRegularExpression Stamp(
        QStringLiteral("/CreationDate \\(D:[0-9]{14}(Z|[+-][0-9]{2}'[0-9]{2}')\\)"));
    // Latin-1 turns each byte into one character, so match positions also serve as byte offsets
    // into Pdf.
    const QRegularExpressionMatch Match = Stamp.match(QString::fromLatin1(Pdf));
    if (!Match.hasMatch()) {
        Error = QStringLiteral("no creation date to set");
        return false;
    }
    // Both forms mean UTC; following the old one keeps the length, 1 or 7 characters.
    const QString Zone =
        Match.captured(1) == QStringLiteral("Z") ? QStringLiteral("Z") : QStringLiteral("+00'00'");
    const QByteArray Date = QStringLiteral("/CreationDate (D:%1%2)")
                                .arg(When.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")), Zone)
                                .toLatin1();
    Pdf.replace(Match.capturedStart(), Match.capturedLength(), Date);
    if (!File.seek(0) || File.write(Pdf) != Pdf.size() || !File.flush()) {
        Error = File.errorString();
        return false;
    }
    return true;
}
