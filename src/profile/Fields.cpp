/*
 * Translates between the raw bytes of a parameter block and the values a user types or reads, in
 * both directions from one table built on first use. Each entry gives a field's offset, width,
 * kind and codes, and parsing, display and messages branch on the kind rather than on single
 * fields. On the way in, a JSON value becomes text, the text becomes code bytes, and TEdits
 * gathers these by offset before copying them over a block. On the way out, bytes become text and
 * text becomes JSON; a code that yields no text is what UnknownCodes collects.
 */
#include "Fields.h"

#include <QRegularExpression>
#include <cstddef>
#include <cstring>

namespace {

// The code is the position in RATE_TABLE, counted from 0, so a new order in the table would change
// what every code means. The serial baud rate and the RF data rate share this list.
std::vector<TField::TChoice> RateChoices() {
    std::vector<TField::TChoice> Choices;
    for (std::size_t i = 0; i < RATE_TABLE.size(); ++i)
        Choices.push_back({QString::number(RATE_TABLE[i]), int(i)});
    return Choices;
}

// Codes count from 1 here, unlike the rates: the third band of the table has code 3, and code 0
// stands for none.
std::vector<TField::TChoice> BandChoices() {
    std::vector<TField::TChoice> Choices;
    for (std::size_t i = 0; i < BAND_TABLE.size(); ++i)
        Choices.push_back({QString::number(BAND_TABLE[i]), int(i) + 1});
    return Choices;
}

// The entries are filled by position, so they must follow the member order of TField. Each field
// needs an offset of its own, because TEdits tells fields apart by offset alone. Choice and Range
// fields must be one byte wide, since CodeFromText returns a single byte for them.
std::vector<TField> MakeFields() {
    using K = TField::TKind;
    std::vector<TField> F;
    // Kept as text in JSON because a number could hold neither the digits A to F nor leading
    // zeros.
    F.push_back({"net-id",
                 "net_id",
                 "Net ID",
                 K::Hex,
                 int(offsetof(TModuleParams, NetID)),
                 4,
                 {},
                 0,
                 0,
                 true,
                 {}});
    F.push_back({"node-id",
                 "node_id",
                 "Node ID",
                 K::Hex,
                 int(offsetof(TModuleParams, NodeID)),
                 2,
                 {},
                 0,
                 0,
                 true,
                 {}});
    F.push_back({"baud", "baud_rate_bps", "Baud rate", K::Choice,
                 int(offsetof(TModuleParams, BaudRate)), 1, RateChoices(), 0, 0, false, " bit/s"});
    // The codes are not the values themselves: 8 data bits are stored as 2.
    F.push_back({"data-bits",
                 "data_bits",
                 "Data bits",
                 K::Choice,
                 int(offsetof(TModuleParams, DataBits)),
                 1,
                 {{"7", 1}, {"8", 2}, {"9", 3}},
                 0,
                 0,
                 false,
                 {}});
    F.push_back({"stop-bits",
                 "stop_bits",
                 "Stop bits",
                 K::Choice,
                 int(offsetof(TModuleParams, StopBits)),
                 1,
                 {{"1", 1}, {"2", 2}},
                 0,
                 0,
                 false,
                 {}});
    F.push_back({"parity",
                 "parity",
                 "Parity",
                 K::Choice,
                 int(offsetof(TModuleParams, Parity)),
                 1,
                 {{"none", 1}, {"odd", 2}, {"even", 3}},
                 0,
                 0,
                 true,
                 {}});
    F.push_back({"band", "band_mhz", "Band", K::Choice, int(offsetof(TModuleParams, Band)), 1,
                 BandChoices(), 0, 0, false, " MHz"});
    // The number itself is stored in one byte and typed with at most three digits, so the upper
    // limit must stay within 255.
    F.push_back({"channel",
                 "channel",
                 "Channel",
                 K::Range,
                 int(offsetof(TModuleParams, Channel)),
                 1,
                 {},
                 1,
                 CHANNEL_COUNT,
                 false,
                 {}});
    F.push_back({"rf-rate", "rf_rate_bps", "RF data rate", K::Choice,
                 int(offsetof(TModuleParams, RFDataRate)), 1, RateChoices(), 0, 0, false,
                 " bit/s"});
    F.push_back({"power",
                 "power",
                 "Power",
                 K::Range,
                 int(offsetof(TModuleParams, RFPower)),
                 1,
                 {},
                 0,
                 POWER_LEVELS - 1,
                 false,
                 {}});
    return F;
}

// True when Pattern takes the whole of Text: nothing before or after it, not even a final line
// break, which "$" would let through.
bool WholeMatch(const QString& Pattern, const QString& Text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(Pattern)).match(Text).hasMatch();
}

// Field offsets count bytes from this pointer, which is valid only as long as Params lives.
const std::uint8_t* BytesOf(const TModuleParams& Params) {
    return reinterpret_cast<const std::uint8_t*>(&Params);
}

}  // namespace

// The table never changes once built, so pointers to its entries, as FieldByKey and UnknownCodes
// hand out, stay valid while the program runs.
const std::vector<TField>& Fields() {
    static const std::vector<TField> All = MakeFields();
    return All;
}

// The key must match exactly, case included; an unknown key gives nullptr, which the caller has to
// check.
const TField* FieldByKey(const QString& Key) {
    for (const TField& Field : Fields())
        if (Field.Key == Key) return &Field;
    return nullptr;
}

QString AllowedValues(const TField& Field) {
    switch (Field.Kind) {
        case TField::TKind::Choice: {
            QStringList Values;
            for (const TField::TChoice& Choice : Field.Choices) Values << Choice.Value;
            // takeLast needs a list that is not empty, so a Choice field must have at least one
            // choice.
            const QString Last = Values.takeLast();
            return Values.join(QStringLiteral(", ")) + QStringLiteral(" or ") + Last;
        }
        case TField::TKind::Range:
            return QStringLiteral("%1 to %2").arg(Field.Min).arg(Field.Max);
        case TField::TKind::Hex:
            return QStringLiteral("%1 hexadecimal digits").arg(2 * Field.Width);
    }
    return {};
}

std::optional<QByteArray> CodeFromText(const TField& Field, const QString& Text) {
    switch (Field.Kind) {
        case TField::TKind::Choice:
            for (const TField::TChoice& Choice : Field.Choices) {
                // Compared as text, not as numbers: "None" is taken for "none", but "09600" does
                // not match "9600".
                if (Choice.Value.compare(Text, Qt::CaseInsensitive) == 0)
                    return QByteArray(1, char(Choice.Code));
            }
            return std::nullopt;
        case TField::TKind::Range: {
            // The pattern keeps out signs and blanks, which toInt would accept, and three digits
            // cannot overflow. Leading zeros pass: "007" is 7.
            if (!WholeMatch(QStringLiteral("[0-9]{1,3}"), Text)) return std::nullopt;
            const int Value = Text.toInt();
            if (Value < Field.Min || Value > Field.Max) return std::nullopt;
            return QByteArray(1, char(Value));
        }
        case TField::TKind::Hex: {
            // The check has to come first, because fromHex skips characters that are not
            // hexadecimal instead of failing. For a field of two bytes "0117" gives 01 and then
            // 17, in the order they lie in the block.
            if (!WholeMatch(QStringLiteral("[0-9A-Fa-f]{%1}").arg(2 * Field.Width), Text))
                return std::nullopt;
            return QByteArray::fromHex(Text.toLatin1());
        }
    }
    return std::nullopt;
}

bool HasJsonType(const TField& Field, const QJsonValue& Value) {
    return Field.TextInJson ? Value.isString() : Value.isDouble();
}

QString JsonTypeName(const QJsonValue& Value) {
    switch (Value.type()) {
        case QJsonValue::String:
            return QStringLiteral("a text");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::Bool:
            return QStringLiteral("true or false");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        // Undefined ends up here too, so a value that is absent is also called null.
        default:
            return QStringLiteral("null");
    }
}

QString ExpectedJsonType(const TField& Field) {
    return Field.TextInJson ? QStringLiteral("a text") : QStringLiteral("a number");
}

std::optional<QByteArray> CodeFromJson(const TField& Field, const QJsonValue& Value) {
    if (!HasJsonType(Field, Value)) return std::nullopt;
    if (Field.TextInJson) return CodeFromText(Field, Value.toString());
    // A whole number only: 9600.5 is no rate.
    const double Number = Value.toDouble();
    // The range first: a number beyond what qint64 holds cannot even be converted to test it.
    if (!(Number >= 0 && Number <= 1e9) || Number != double(qint64(Number))) return std::nullopt;
    // Converted as an integer because a double of 1000000 would be written "1e+06" and match no
    // choice. 9600.0 becomes "9600" here.
    return CodeFromText(Field, QString::number(qint64(Number)));
}

// The reverse of CodeFromText. A Hex field has a text for any bytes, so only Choice and Range
// fields can come back empty.
std::optional<QString> ValueText(const TField& Field, const TModuleParams& Params) {
    const std::uint8_t* Bytes = BytesOf(Params) + Field.Offset;
    switch (Field.Kind) {
        case TField::TKind::Choice:
            for (const TField::TChoice& Choice : Field.Choices)
                if (Choice.Code == Bytes[0]) return Choice.Value;
            return std::nullopt;
        case TField::TKind::Range:
            if (Bytes[0] < Field.Min || Bytes[0] > Field.Max) return std::nullopt;
            return QString::number(Bytes[0]);
        case TField::TKind::Hex:
            return QString::fromLatin1(
                QByteArray(reinterpret_cast<const char*>(Bytes), Field.Width).toHex().toUpper());
    }
    return std::nullopt;
}

QJsonValue ValueJson(const TField& Field, const TModuleParams& Params) {
    const std::optional<QString> Text = ValueText(Field, Params);
    if (!Text) return QJsonValue(QJsonValue::Null);
    if (Field.TextInJson) return *Text;
    // Fields that are not text in JSON have values made of digits only, so toInt loses nothing.
    return Text->toInt();
}

// A second value for the same field replaces the first. The length of Code is not checked here;
// CodeFromText returns as many bytes as the field is wide.
void TEdits::Set(const TField& Field, const QByteArray& Code) { FCodes[Field.Offset] = Code; }

bool TEdits::Has(const TField& Field) const { return FCodes.count(Field.Offset) != 0; }

void TEdits::Merge(const TEdits& Later) {
    for (const auto& [Offset, Code] : Later.FCodes) FCodes[Offset] = Code;
}

void TEdits::ApplyTo(TModuleParams& Params) const {
    auto* Bytes = reinterpret_cast<std::uint8_t*>(&Params);
    for (const auto& [Offset, Code] : FCodes) {
        // An entry that would reach past the end of the block is left out whole, not cut short.
        // Bytes without an edit keep what Params held.
        if (Offset + Code.size() <= PARAMS_SIZE)
            std::memcpy(Bytes + Offset, Code.constData(), std::size_t(Code.size()));
    }
}

// Bytes 01 and 17 give 0x0117, the same digits ValueText shows for the field.
quint16 NodeIdOf(const TModuleParams& Params) {
    return quint16(Params.NodeID[0] << 8 | Params.NodeID[1]);
}

void SetNodeId(TModuleParams& Params, quint16 NodeId) {
    Params.NodeID[0] = std::uint8_t(NodeId >> 8);
    Params.NodeID[1] = std::uint8_t(NodeId & 0xFF);
}

std::vector<TUnknownCode> UnknownCodes(const TModuleParams& Params) {
    std::vector<TUnknownCode> Unknown;
    for (const TField& Field : Fields()) {
        // One byte is enough for the code, as only fields of one byte can lack a text.
        if (!ValueText(Field, Params)) Unknown.push_back({&Field, BytesOf(Params)[Field.Offset]});
    }
    return Unknown;
}

QString UnknownCodesText(const std::vector<TUnknownCode>& Unknown, TSetBy How) {
    QStringList Parts;
    for (const TUnknownCode& Entry : Unknown) {
        const TField& Field = *Entry.Field;
        const QString Setting =
            How == TSetBy::Option
                ? QStringLiteral("set it with --%1 %2").arg(Field.Option, AllowedValues(Field))
                : QStringLiteral("set %1 in the profile: %2").arg(Field.Key, AllowedValues(Field));
        // Setting goes in last, so that no later arg call can replace anything inside it.
        Parts << QStringLiteral("%1 holds code %2 (%3)")
                     .arg(Field.Label)
                     .arg(Entry.Code)
                     .arg(Setting);
    }
    return Parts.join(QStringLiteral("; "));
}
