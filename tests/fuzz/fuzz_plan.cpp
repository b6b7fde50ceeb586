// Any bytes as a plan file for pelliwend-cli batch and pelliwend-bench: either the reader refuses
// them with a message that names the file, or every row it gives is one module's, numbered in
// order, each value one the module takes, the node ids all given or none and none twice. The CSV
// rows the text holds (those with something in them), written out again, read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "CsvText.h"
#include "Fields.h"
#include "FuzzProperties.h"
#include "Plan.h"

namespace {
// The rows that hold something: a row of empty fields is no row (a spreadsheet's cleared row,
// written out as an empty line).
std::vector<QStringList> Filled(const Csv::TParsed& Parsed) {
    std::vector<QStringList> Rows;
    for (const Csv::TRow& Row : Parsed.Rows) {
        bool Empty = true;
        for (const QString& Field : Row.Fields) Empty = Empty && Field.isEmpty();
        if (!Empty) Rows.push_back(Row.Fields);
    }
    return Rows;
}

void CheckCsvRoundTrip(const QString& Text) {
    const std::vector<QStringList> Rows = Filled(Csv::Parse(Text));
    QString Written;
    for (const QStringList& Row : Rows) Written += Csv::Row(Row) + QLatin1Char('\n');
    const Csv::TParsed Again = Csv::Parse(Written);
    Check(Again.Error.isEmpty(), "rows written out read back without an error");
    Check(Filled(Again) == Rows, "rows written out read back as the same rows");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    CheckCsvRoundTrip(QString::fromUtf8(Bytes));

    const TPlanResult Plan = ReadPlan(Bytes, QStringLiteral("plan.csv"));
    if (!Plan.Ok) {
        Check(Plan.Error.contains(QLatin1String("plan.csv")), "a refused plan is named");
        return 0;
    }
    Check(!Plan.Rows.empty(), "a plan taken has a row");
    std::set<quint16> NodeIds;
    int LastLine = 0;
    const bool GivesIds = Plan.Rows.front().NodeId.has_value();
    for (std::size_t i = 0; i < Plan.Rows.size(); ++i) {
        const TPlanRow& Row = Plan.Rows[i];
        Check(Row.Number == int(i) + 1, "plan rows are numbered from 1 in order");
        Check(Row.Line > LastLine, "plan rows stand in the file in order");
        LastLine = Row.Line;
        Check(Row.NodeId.has_value() == GivesIds, "node ids for every row or for none");
        if (Row.NodeId) Check(NodeIds.insert(*Row.NodeId).second, "no node id twice");
        TModuleParams Block;
        GetDefaultParams(Block);
        Row.Edits.ApplyTo(Block);
        Check(InRange(Block), "a plan row gives a block the module understands");
    }
    return 0;
}
