// What a batch left behind, as the tests read it: its log's rows and the writes a module took.
#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "protocol.h"

// A row of a batch's log, the columns the tests look at.
struct LogRow {
    QString Port, NodeId, PlanRow, Outcome, Detail;
};
// The log's rows after its heading; every row must be whole (a test failure otherwise).
std::vector<LogRow> LogRows(const QString& Path);

// The write frames among Frames, as the blocks they carried.
QList<TModuleParams> Writes(const QList<QByteArray>& Frames);
// A block's node id as four hexadecimal digits.
QString NodeIdHex(const TModuleParams& Params);
