/*
 * Turns a plan's CSV text into rows of checked field edits, one row per module. The heading is
 * resolved to fields first, and the rows after it are read against those columns by position.
 * Reading stops at the first fault and the refusal carries no rows, so a caller gets either the
 * whole plan or a message. Reading from a file only adds the loading; the path then serves as the
 * name that messages give the plan.
 */
#include "Plan.h"

#include <QFile>
#include <set>

#include "BlockText.h"
#include "CsvText.h"

namespace {

TPlanResult PlanRefused(const QString& Message) {
    TPlanResult Result;
    Result.Error = Message;
    return Result;
}

QString FieldKeys() {
    QStringList Keys;
    for (const TField& Field : Fields()) Keys << Field.Key;
    return Keys.join(QStringLiteral(", "));
}

// The heading's separator: a spreadsheet saving in a locale whose decimal mark is the comma
// writes ";" between cells.
QChar SeparatorOf(const QString& Text) {
    // Without a line break indexOf gives -1 and left(-1) is the whole text, so a lone heading is
    // still looked at. A tie goes to the comma, as with a heading of one field, which has neither
    // mark.
    const QString Heading = Text.left(Text.indexOf(QLatin1Char('\n')));
    return Heading.count(QLatin1Char(';')) > Heading.count(QLatin1Char(',')) ? QLatin1Char(';')
                                                                             : QLatin1Char(',');
}

bool AllEmpty(const QStringList& Cells) {
    for (const QString& Cell : Cells)
        if (!Cell.trimmed().isEmpty()) return false;
    return true;
}

}  // namespace

QString NodeIdText(quint16 NodeId) {
    return QStringLiteral("%1").arg(NodeId, 4, 16, QLatin1Char('0')).toUpper();
}

TPlanResult ReadPlan(const QByteArray& Text, const QString& Source) {
    QString Content = QString::fromUtf8(Text);
    // Left in, the mark would become part of the first field's name, which would then not be
    // found.
    if (Content.startsWith(QChar(0xFEFF))) Content.remove(0, 1);  // a byte-order mark
    const QChar Separator = SeparatorOf(Content);
    const Csv::TParsed Parsed = Csv::Parse(Content, Separator);
    if (!Parsed.Error.isEmpty()) return PlanRefused(Source + QStringLiteral(", ") + Parsed.Error);
    if (Parsed.Rows.empty())
        return PlanRefused(Source + QStringLiteral(": empty; a plan has a heading of field names "
                                                   "and one row per module"));

    const Csv::TRow& Heading = Parsed.Rows.front();
    std::vector<const TField*> Columns;
    std::set<QString> Seen;
    for (const QString& Name : Heading.Fields) {
        const QString Key = Name.trimmed();
        const TField* Field = FieldByKey(Key);
        if (!Field)
            return PlanRefused(
                QStringLiteral("%1, heading: \"%2\" is no field (the cells read as separated by "
                               "\"%3\"); use %4")
                    .arg(Source, PrintableText(Key), QString(Separator), FieldKeys()));
        // Names are compared after trimming. A field named twice would leave two cells of a row
        // competing for one value.
        if (!Seen.insert(Key).second)
            return PlanRefused(QStringLiteral("%1, heading: %2 is named twice").arg(Source, Key));
        Columns.push_back(Field);
    }
    if (Parsed.Rows.size() < 2)
        return PlanRefused(Source + QStringLiteral(": no rows; a plan has one row per module"));

    TPlanResult Result;
    std::set<quint16> NodeIds;
    int Number = 0;
    for (std::size_t i = 1; i < Parsed.Rows.size(); ++i) {
        const Csv::TRow& Row = Parsed.Rows[i];
        // Skipped before the count goes up: with a blank row between two filled ones, the second
        // filled one is row 2, while its line still tells where it stands in the file.
        if (AllEmpty(Row.Fields)) continue;  // a row a spreadsheet left cleared
        ++Number;
        const QString Where =
            QStringLiteral("%1, row %2 (line %3)").arg(Source).arg(Number).arg(Row.Line);
        // The loop below indexes the row's cells by column, so a short row would be read past its
        // end and a long one would hold values that belong to no field.
        if (Row.Fields.size() != qsizetype(Columns.size()))
            return PlanRefused(QStringLiteral("%1: %2 values where the heading names %3")
                                   .arg(Where)
                                   .arg(Row.Fields.size())
                                   .arg(Columns.size()));
        TPlanRow Plan;
        Plan.Number = Number;
        Plan.Line = Row.Line;
        for (std::size_t c = 0; c < Columns.size(); ++c) {
            const TField& Field = *Columns[c];
            const QString Value = Row.Fields[qsizetype(c)].trimmed();
            if (Value.isEmpty()) {
                // With a node_id column every row must fill it, so a plan gives node ids to all
                // its modules or to none.
                if (Field.Key == QLatin1String("node_id"))
                    return PlanRefused(
                        QStringLiteral("%1: node_id is empty; every row needs one").arg(Where));
                continue;  // the profile's value, or the module's own
            }
            const std::optional<QByteArray> Code = CodeFromText(Field, Value);
            if (!Code)
                return PlanRefused(
                    QStringLiteral("%1: %2: \"%3\" is not allowed; use %4")
                        .arg(Where, Field.Key, PrintableText(Value), AllowedValues(Field)));
            if (Field.Key == QLatin1String("node_id")) {
                // High byte first: the bytes 12 and AB (hex) make 12AB. Going through quint8 keeps
                // a byte above 7F from being sign-extended and spilling into the other half.
                const quint16 Id = quint16(quint8(Code->at(0)) << 8 | quint8(Code->at(1)));
                if (!NodeIds.insert(Id).second)
                    return PlanRefused(QStringLiteral("%1: node_id %2 is in an earlier row too; "
                                                      "each node id is for one module")
                                           .arg(Where, NodeIdText(Id)));
                // The node id is kept out of Edits, so that Edits holds only the other fields laid
                // over the profile.
                Plan.NodeId = Id;
            } else {
                Plan.Edits.Set(Field, *Code);
            }
        }
        Result.Rows.push_back(Plan);
    }
    // Reached when rows follow the heading but all of them are blank, which the size check above
    // lets through.
    if (Result.Rows.empty())
        return PlanRefused(Source + QStringLiteral(": no rows; a plan has one row per module"));
    Result.Ok = true;
    return Result;
}

TPlanResult ReadPlanFile(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return PlanRefused(
            QStringLiteral("cannot read the plan %1 (%2)").arg(Path, File.errorString()));
    return ReadPlan(File.readAll(), Path);
}
