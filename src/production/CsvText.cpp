/*
 * Writes fields as comma-separated rows and reads such text back. On the way out a cell is guarded
 * (when GuardedRow is used), then quoted where needed, then joined. Parse undoes the quoting only:
 * a guarding apostrophe stays in the field until the caller passes it through Unguarded.
 */
#include "CsvText.h"

namespace Csv {

QString Field(const QString& Text) {
    static const QString Special = QStringLiteral(",\"\r\n");
    bool Quote = false;
    for (const QChar c : Text) Quote = Quote || Special.contains(c);
    if (!Quote) return Text;
    QString Doubled = Text;
    // Inner quotes are doubled before the outer pair goes on, so that pair stays single: a"b
    // becomes "a""b".
    Doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + Doubled + QLatin1Char('"');
}

QString Row(const QStringList& Fields) {
    QStringList Quoted;
    for (const QString& Text : Fields) Quoted << Field(Text);
    return Quoted.join(QLatin1Char(','));
}

QString Guarded(const QString& Text) {
    static const QString Triggers = QStringLiteral("=+-@\t\r'");
    if (!Text.isEmpty() && Triggers.contains(Text.front())) return QLatin1Char('\'') + Text;
    return Text;
}

QString Unguarded(const QString& Cell) {
    return Cell.startsWith(QLatin1Char('\'')) ? Cell.mid(1) : Cell;
}

QString GuardedRow(const QStringList& Fields) {
    QStringList Cells;
    // Guarding must come before quoting, as it looks at the first character: =1,2 becomes '=1,2
    // and then "'=1,2". Quoted first, it would begin with a quote and go unguarded.
    for (const QString& Text : Fields) Cells << Guarded(Text);
    return Row(Cells);
}

TParsed Parse(const QString& Text, QChar Separator) {
    TParsed Result;
    TRow Row;
    QString Current;
    bool Quoted = false;
    bool FieldStarted = false;
    int Line = 1;
    Row.Line = 1;
    const auto EndRow = [&] {
        // An empty line has no started field and no earlier ones, so it is dropped; a line holding
        // just "" still gives a row with one empty field.
        if (FieldStarted || !Row.Fields.isEmpty()) {
            Row.Fields << Current;
            Result.Rows.push_back(Row);
        }
        Row = TRow{};
        Current.clear();
        FieldStarted = false;
    };
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (Quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('"')) {
                    Current += c;
                    ++i;
                } else {
                    Quoted = false;
                }
            } else {
                // Line counts breaks inside quotes too, while Row.Line stays where the row began,
                // so the rows after it keep their true line numbers.
                if (c == QLatin1Char('\n')) ++Line;
                Current += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            Quoted = true;
            FieldStarted = true;
        } else if (c == Separator) {
            Row.Fields << Current;
            Current.clear();
            FieldStarted = true;
        } else if (c == QLatin1Char('\n')) {
            EndRow();
            ++Line;
            Row.Line = Line;
        } else if (c != QLatin1Char('\r') ||
                   (i + 1 < Text.size() && Text[i + 1] != QLatin1Char('\n'))) {
            // A carriage return ends a line only before a line feed (CRLF); a bare one is text.
            Current += c;
            FieldStarted = true;
        }
    }
    if (Quoted) {
        Result.Error = QStringLiteral("line %1: a quote is not closed").arg(Row.Line);
        Result.ErrorLine = Row.Line;
        return Result;
    }
    // Takes in a last row without a line feed; after a closing line feed it adds nothing.
    EndRow();
    return Result;
}

}  // namespace Csv
