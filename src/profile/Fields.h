// The parameter block's fields as the command line names them: the option that sets a field, its
// key in a profile, its label in a table, the values it takes and how each value is coded in the
// block. Every value from the user goes through CodeFromText or CodeFromJson before it can reach a
// block, so a value the module would not understand never gets that far.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "protocol.h"

struct TField {
    enum class TKind {
        Choice,  // one of a list of values, each with its code
        Range,   // a number whose code is the number itself
        Hex      // raw bytes written as hexadecimal digits
    };
    struct TChoice {
        QString Value;  // as the user writes it: "868", "9600", "none"
        int Code;
    };

    QString Option;  // command-line option without the dashes
    QString Key;     // profile and JSON key
    QString Label;   // table label
    TKind Kind;
    int Offset;  // in the block
    int Width;   // bytes
    std::vector<TChoice> Choices;
    int Min = 0;
    int Max = 0;
    bool TextInJson = false;  // a JSON string rather than a number
    QString Unit;             // after the value in a table
};

const std::vector<TField>& Fields();
const TField* FieldByKey(const QString& Key);

// "433, 470, 868 or 915", "1 to 40", "8 hexadecimal digits".
QString AllowedValues(const TField& Field);

// The field's bytes for a value, or nothing when the value is not one the field takes.
std::optional<QByteArray> CodeFromText(const TField& Field, const QString& Text);
// Text is taken whole: a value with anything around it (a blank, a line break) is not allowed. A
// JSON value must be of the field's type (HasJsonType): a number, or a text for the fields whose
// values are written as text.
std::optional<QByteArray> CodeFromJson(const TField& Field, const QJsonValue& Value);
bool HasJsonType(const TField& Field, const QJsonValue& Value);
QString JsonTypeName(const QJsonValue& Value);  // "a text", "a number", "null", ...
QString ExpectedJsonType(const TField& Field);  // "a text" or "a number"

// The field's value in Params as the user writes it; nothing for a code the field does not know.
std::optional<QString> ValueText(const TField& Field, const TModuleParams& Params);
// The same for JSON: a number or a string, null for an unknown code.
QJsonValue ValueJson(const TField& Field, const TModuleParams& Params);

// A field of a block whose code none of the field's values stands for. A block read from a module
// is the base of a write only when it has none: writing it back would hand the module codes that
// this program cannot vouch for.
struct TUnknownCode {
    const TField* Field;
    int Code;
};
std::vector<TUnknownCode> UnknownCodes(const TModuleParams& Params);
// How the user sets a field: an option of the command line, or a key of the profile.
enum class TSetBy { Option, ProfileKey };
// "Band holds code 5 (set it with --band 433, 470, 868 or 915); Power holds code 9 (...)".
QString UnknownCodesText(const std::vector<TUnknownCode>& Unknown, TSetBy How);

// Field values to put into a block, by position in Fields().
class TEdits {
public:
    void Set(const TField& Field, const QByteArray& Code);
    bool Has(const TField& Field) const;
    // Edits of Later win over these.
    void Merge(const TEdits& Later);
    void ApplyTo(TModuleParams& Params) const;
    bool IsEmpty() const { return FCodes.empty(); }

private:
    std::map<int, QByteArray> FCodes;  // offset -> bytes
};

// The node id as a number, its first byte the high one, as the four digits show it.
quint16 NodeIdOf(const TModuleParams& Params);
void SetNodeId(TModuleParams& Params, quint16 NodeId);
