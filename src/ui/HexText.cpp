/*
 * Turns bytes into hexadecimal digits and back, the high half first; HexToBlock looks digits up
 * through HexDigitValue, and even short text fills the whole block.
 */
#include "HexText.h"

void BlockToHex(const std::uint8_t* Bytes, int Count, QString& Text) {
    static const char Digits[] = "0123456789ABCDEF";
    Text.clear();
    Text.reserve(2 * Count);
    for (int i = 0; i < Count; ++i) {
        Text.append(QLatin1Char(Digits[Bytes[i] >> 4]));
        Text.append(QLatin1Char(Digits[Bytes[i] & 0x0F]));
    }
}

int HexDigitValue(QChar Digit) {
    const char16_t c = Digit.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

void HexToBlock(const QString& Text, std::uint8_t* Bytes, int Count) {
    auto digitAt = [&Text](int Index) {
        if (Index >= Text.size()) return 0;
        const int value = HexDigitValue(Text.at(Index));
        return value < 0 ? 0 : value;
    };
    // With Count 2, "1aG" gives 0x1A from 1 and 10, then 0x00, as G is no digit and index 3 is
    // past the end.
    for (int i = 0; i < Count; ++i)
        Bytes[i] = static_cast<std::uint8_t>(digitAt(2 * i) << 4 | digitAt(2 * i + 1));
}
