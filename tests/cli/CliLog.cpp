/*
 * Gives tests a log's rows and the parameter blocks a module was sent, in a form they can compare.
 */
#include "CliLog.h"

#include <gtest/gtest.h>

#include "CliRun.h"
#include "CsvText.h"

std::vector<LogRow> LogRows(const QString& Path) {
    const QByteArray Text = ReadFile(Path);
    EXPECT_TRUE(Text.endsWith('\n')) << "the log ends in a torn row";
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(Text));
    EXPECT_TRUE(Parsed.Error.isEmpty()) << Parsed.Error.toStdString();
    std::vector<LogRow> Rows;
    for (std::size_t i = 1; i < Parsed.Rows.size(); ++i) {
        const QStringList& F = Parsed.Rows[i].Fields;
        EXPECT_EQ(F.size(), 10) << "line " << Parsed.Rows[i].Line;
        // A row with another number of fields is reported and skipped, so the fixed positions are
        // never read past its end.
        if (F.size() == 10) Rows.push_back({F[1], F[4], F[5], F[6], F[7]});
    }
    return Rows;
}

QList<TModuleParams> Writes(const QList<QByteArray>& Frames) {
    QList<TModuleParams> Blocks;
    for (const QByteArray& Frame : Frames)
        if (Frame.startsWith(CMD_WRITE)) Blocks << ParamsFromBytes(Frame.mid(CMD_WRITE.size()));
    return Blocks;
}

QString NodeIdHex(const TModuleParams& Params) {
    // The two bytes are taken in stored order: 0x00, 0x1A gives "001A".
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(Params.NodeID), 2).toHex().toUpper());
}
