// A plan: a CSV file whose heading names profile fields (node_id, net_id, channel, ...) and whose
// rows give one module each its own values. Every row is checked before a run may use any.
#pragma once

#include <QString>
#include <vector>

#include "RunSettings.h"

struct TPlanResult {
    bool Ok = false;
    std::vector<TPlanRow> Rows;
    QString Error;  // the row and the field named
};

TPlanResult ReadPlan(const QByteArray& Text, const QString& Source);
TPlanResult ReadPlanFile(const QString& Path);
