// Comma-separated text as spreadsheets write it: a field is quoted when it holds a comma, a quote
// or a line break, and a quote inside quotes is doubled.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace Csv {

QString Field(const QString& Text);
QString Row(const QStringList& Fields);  // without the line break

// A cell whose text comes from outside (a module's model, a port's name) as a spreadsheet must
// take it: text that begins with =, +, -, @, a tab or a carriage return would be run as a
// formula, so it gets a leading apostrophe (as does text that begins with one, so that Unguarded
// gives every text back as it was).
QString Guarded(const QString& Text);
QString Unguarded(const QString& Cell);
QString GuardedRow(const QStringList& Fields);

struct TRow {
    int Line = 0;  // where the row starts in the text, from 1
    QStringList Fields;
};
struct TParsed {
    std::vector<TRow> Rows;  // empty lines left out
    QString Error;           // a quote left open; Rows then holds the rows before it
    int ErrorLine = 0;       // the line where the open quote's row starts
};
// Separator: ',' or ';' (as spreadsheets in some locales save).
TParsed Parse(const QString& Text, QChar Separator = QLatin1Char(','));

}  // namespace Csv
