/*
 * Builds the JSON object that describes a run's settings and finds the first point where two such
 * objects differ. DefinitionOf makes the object, Text writes it compactly and ParseDefinition
 * reads it back. DefinitionDifference goes through profile, plan length, plan rows, and then first
 * node id and count, and returns at the first mismatch.
 */
#include "RunDefinition.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "Fields.h"

namespace {

// The fields Edits sets, each as the user writes its value.
QJsonObject EditsJson(const TEdits& Edits) {
    // The edits are laid over a zeroed block, and a field is read back only if Edits has it, so
    // the zeros of untouched fields do not look like settings.
    TModuleParams Block{};
    Edits.ApplyTo(Block);
    QJsonObject Object;
    for (const TField& Field : Fields()) {
        if (!Edits.Has(Field)) continue;
        const std::optional<QString> Value = ValueText(Field, Block);
        // A field without a text form is written as the hex of its raw bytes: two bytes 01 and 0A
        // become "010a".
        Object.insert(Field.Key,
                      Value ? *Value
                            : QString::fromLatin1(
                                  QByteArray(reinterpret_cast<const char*>(&Block) + Field.Offset,
                                             Field.Width)
                                      .toHex()));
    }
    return Object;
}

QString ValueText(const QJsonValue& Value) {
    if (Value.isUndefined() || Value.isNull()) return QStringLiteral("nothing");
    if (Value.isString()) return Value.toString();
    if (Value.isDouble()) return QString::number(Value.toDouble());
    return QString::fromUtf8(QJsonDocument(Value.isObject() ? QJsonDocument(Value.toObject())
                                                            : QJsonDocument(Value.toArray()))
                                 .toJson(QJsonDocument::Compact));
}

QString FieldsDifference(const QJsonObject& Run, const QJsonObject& Here, const QString& Where) {
    // The keys of both sides are joined, so a field set on one side only is found too: its missing
    // value is undefined, differs from what the other side holds, and is shown as "nothing".
    // Sorting makes the reported difference the first by key.
    QStringList Keys = Run.keys() + Here.keys();
    Keys.removeDuplicates();
    Keys.sort();
    for (const QString& Key : Keys) {
        if (Run.value(Key) == Here.value(Key)) continue;
        return QStringLiteral("%1 %2 is %3 in the run, %4 here")
            .arg(Where, Key, ValueText(Run.value(Key)), ValueText(Here.value(Key)));
    }
    return {};
}

}  // namespace

QString TRunDefinition::Text() const {
    return QString::fromUtf8(QJsonDocument(Json).toJson(QJsonDocument::Compact));
}

TRunDefinition DefinitionOf(const TRunSettings& Settings) {
    TRunDefinition Definition;
    QJsonArray Plan;
    for (const TPlanRow& Row : Settings.Plan) {
        QJsonObject Object;
        Object.insert(QStringLiteral("row"), Row.Number);
        Object.insert(QStringLiteral("fields"), EditsJson(Row.Edits));
        if (Row.NodeId) Object.insert(QStringLiteral("node_id"), NodeIdText(*Row.NodeId));
        Plan.append(Object);
    }
    QJsonObject Profile = EditsJson(Settings.Profile);
    Profile.remove(QStringLiteral("node_id"));  // the run gives the node ids
    Definition.Json.insert(QStringLiteral("profile"), Profile);
    Definition.Json.insert(QStringLiteral("plan"), Plan);
    // Left out when the plan gives the node ids, so benches do not differ over a first id that
    // plays no part in the run.
    if (!Settings.PlanGivesNodeIds())
        Definition.Json.insert(QStringLiteral("first_node_id"), NodeIdText(Settings.FirstNodeId));
    // No count is stored as no key, so a bench with a count and one without it do not match.
    if (Settings.Count) Definition.Json.insert(QStringLiteral("count"), *Settings.Count);
    // A plan of 12 rows makes 12 allocations available; without a plan the limit is MAX_RUN_COUNT.
    Definition.Available = Settings.Plan.empty() ? MAX_RUN_COUNT : int(Settings.Plan.size());
    Definition.Count = Settings.Count;
    return Definition;
}

std::optional<QJsonObject> ParseDefinition(const QString& Text) {
    const QJsonDocument Document = QJsonDocument::fromJson(Text.toUtf8());
    if (!Document.isObject()) return std::nullopt;
    return Document.object();
}

QString DefinitionDifference(const QJsonObject& Run, const QJsonObject& Here) {
    QString Difference = FieldsDifference(Run.value(QStringLiteral("profile")).toObject(),
                                          Here.value(QStringLiteral("profile")).toObject(),
                                          QStringLiteral("the profile's"));
    if (!Difference.isEmpty()) return Difference;
    const QJsonArray RunPlan = Run.value(QStringLiteral("plan")).toArray();
    const QJsonArray HerePlan = Here.value(QStringLiteral("plan")).toArray();
    // Equal lengths are settled first, because the loop below uses one index for both arrays.
    if (RunPlan.size() != HerePlan.size())
        return QStringLiteral("the plan has %1 rows in the run, %2 here")
            .arg(RunPlan.size())
            .arg(HerePlan.size());
    for (qsizetype i = 0; i < RunPlan.size(); ++i) {
        const QJsonObject A = RunPlan[i].toObject(), B = HerePlan[i].toObject();
        // Rows are matched and named by position, counted from 1; the stored "row" number is not
        // compared.
        const QString Where = QStringLiteral("the plan's row %1:").arg(i + 1);
        if (A.value(QStringLiteral("node_id")) != B.value(QStringLiteral("node_id")))
            return QStringLiteral("%1 node_id is %2 in the run, %3 here")
                .arg(Where, ValueText(A.value(QStringLiteral("node_id"))),
                     ValueText(B.value(QStringLiteral("node_id"))));
        Difference = FieldsDifference(A.value(QStringLiteral("fields")).toObject(),
                                      B.value(QStringLiteral("fields")).toObject(), Where);
        if (!Difference.isEmpty()) return Difference;
    }
    // The message uses the command line's words for these two keys: "first_node_id" is reported as
    // --node-id.
    for (const char* Key : {"first_node_id", "count"}) {
        const QString Name = QLatin1String(Key);
        if (Run.value(Name) != Here.value(Name))
            return QStringLiteral("%1 is %2 in the run, %3 here")
                .arg(Name == QLatin1String("count") ? QStringLiteral("--count")
                                                    : QStringLiteral("--node-id"),
                     ValueText(Run.value(Name)), ValueText(Here.value(Name)));
    }
    return {};
}
