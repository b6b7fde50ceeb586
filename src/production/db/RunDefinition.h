// What a run gives its modules, as one text that every bench of the run must bring the same: the
// profile's fields, the plan's rows, the first node id and the count. The first bench stores it;
// a bench that joins compares its own with it, field by field.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "RunSettings.h"

struct TRunDefinition {
    QJsonObject Json;   // {"profile": {...}, "plan": [...], "first_node_id": "0100", "count": 9}
    int Available = 0;  // allocations the run can give: its plan's rows, or every node id
    std::optional<int> Count;

    QString Text() const;  // compact, the keys in order
};

TRunDefinition DefinitionOf(const TRunSettings& Settings);
std::optional<QJsonObject> ParseDefinition(const QString& Text);

// The first difference between the run's stored settings and this bench's, as "the profile sets
// channel to 7 in the run, 9 here"; empty when they are the same.
QString DefinitionDifference(const QJsonObject& Run, const QJsonObject& Here);
