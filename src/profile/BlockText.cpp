/*
 * Turns parameter blocks into lines of text by walking the field table from Fields(), so a field
 * added there shows up here without further work. Every value passes through Shown, and the two
 * comparisons work on those texts rather than on raw bytes. The frequency is not a field of its
 * own but is worked out from band and channel.
 */
#include "BlockText.h"

#include "Fields.h"
#include "Frequency.h"

namespace {

// The longest label, "RF data rate", has 12 characters, which leaves two spaces before its value.
// A longer label is not cut but would push its value out of line.
constexpr int LABEL_WIDTH = 14;

QString Shown(const TField& Field, const TModuleParams& Params) {
    const std::optional<QString> Value = ValueText(Field, Params);
    if (Value) return *Value + Field.Unit;
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(&Params);
    // One byte is enough here: hexadecimal fields, the only wider ones, always have a text and
    // return above.
    return QStringLiteral("unknown (code %1)").arg(Bytes[Field.Offset]);
}

QString FrequencyText(const TModuleParams& Params) {
    const std::optional<double> MHz = ChannelFrequencyMHz(Params.Band, Params.Channel);
    return MHz ? QString::number(*MHz, 'f', 2) + QStringLiteral(" MHz") : QStringLiteral("unknown");
}

QString Line(const QString& Label, const QString& Value) {
    return Label.leftJustified(LABEL_WIDTH) + Value + QLatin1Char('\n');
}

}  // namespace

QString BlockTable(const TModuleParams& Params) {
    QString Table;
    for (const TField& Field : Fields()) {
        Table += Line(Field.Label, Shown(Field, Params));
        // Tied to the key in the field table; if that key changes, the frequency line disappears.
        if (Field.Key == QLatin1String("channel"))
            Table += Line(QStringLiteral("Frequency"), FrequencyText(Params));
    }
    return Table;
}

QStringList BlockChanges(const TModuleParams& Before, const TModuleParams& After) {
    QStringList Lines;
    for (const TField& Field : Fields()) {
        const QString From = Shown(Field, Before);
        const QString To = Shown(Field, After);
        // Two different unknown codes also count as a change, since the code is part of the text:
        // "unknown (code 9)" against "unknown (code 12)".
        if (From != To) Lines << QStringLiteral("%1: %2 -> %3").arg(Field.Label, From, To);
    }
    return Lines;
}

QString NotHeld(const TModuleParams& Wanted, const TModuleParams& Held) {
    QStringList Parts;
    for (const TField& Field : Fields()) {
        const QString Written = Shown(Field, Wanted);
        const QString Kept = Shown(Field, Held);
        if (Written != Kept)
            Parts << QStringLiteral("%1 holds %2, not %3").arg(Field.Label, Kept, Written);
    }
    return Parts.join(QStringLiteral("; "));
}

QString PrintableText(const QByteArray& Bytes) {
    QString Text;
    for (const char c : Bytes) {
        const auto Byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so that a \x1b in the output can only mean the byte
        // 0x1B and not four characters the module sent.
        if (Byte >= 0x20 && Byte < 0x7F && Byte != '\\')
            Text += QLatin1Char(c);
        else
            Text += QStringLiteral("\\x%1").arg(Byte, 2, 16, QLatin1Char('0'));
    }
    return Text;
}

// Expects characters up to U+00FF, each standing for one byte; others have no Latin-1 byte to go
// back to.
QString PrintableText(const QString& Latin1) { return PrintableText(Latin1.toLatin1()); }
