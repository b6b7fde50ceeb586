/*
 * Converts between byte strings and hexadecimal text; the list parser passes each item to the
 * single-string parser, and one bad item voids the list.
 */
#include "HexBytes.h"

namespace {
bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
}  // namespace

QByteArray SpacedHex(const QByteArray& Bytes) { return Bytes.toHex(' ').toUpper(); }

std::optional<QByteArray> ParseHexBytes(const QString& Text) {
    QString Digits = Text;
    Digits.remove(QLatin1Char(' '));
    if (Digits.size() % 2 != 0) return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits, so they must be refused here.
    for (const QChar c : Digits) {
        if (!IsHexDigit(c)) return std::nullopt;
    }
    return QByteArray::fromHex(Digits.toLatin1());
}

std::optional<QList<QByteArray>> ParseHexList(const QString& Text) {
    QList<QByteArray> Items;
    // Empty parts are kept: "AA::01" gives three items, the middle one empty.
    for (const QString& Item : Text.split(QLatin1Char(':'))) {
        const std::optional<QByteArray> Bytes = ParseHexBytes(Item);
        if (!Bytes) return std::nullopt;
        Items.append(*Bytes);
    }
    return Items;
}
