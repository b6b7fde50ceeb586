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

struct TRow {
    int Line = 0;  // where the row starts in the text, from 1
    QStringList Fields;
};
struct TParsed {
    std::vector<TRow> Rows;  // empty lines left out
    QString Error;           // a quote left open; Rows then holds the rows before it
};
TParsed Parse(const QString& Text);

}  // namespace Csv
