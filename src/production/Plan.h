// A plan: a CSV file whose heading names profile fields (node_id, net_id, channel, ...) and whose
// rows give one module each its own values. Every row is checked before a run may use any.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Fields.h"

// One row of a plan: the fields one module gets over the profile.
struct TPlanRow {
    int Number = 0;  // the module's row, from 1 (the heading is not counted)
    int Line = 0;    // where it stands in the file
    TEdits Edits;
    std::optional<quint16> NodeId;  // when the plan gives node ids
};

struct TPlanResult {
    bool Ok = false;
    std::vector<TPlanRow> Rows;
    QString Error;  // the row and the field named
};

TPlanResult ReadPlan(const QByteArray& Text, const QString& Source);
TPlanResult ReadPlanFile(const QString& Path);

// The node id as four hexadecimal digits.
QString NodeIdText(quint16 NodeId);
