// Byte blocks as text of hexadecimal digit pairs, as the identifier fields show them.
#pragma once

#include <QString>
#include <cstdint>

// Text becomes 2 * Count upper-case hexadecimal digits, two per byte, bytes in order.
void BlockToHex(const std::uint8_t* Bytes, int Count, QString& Text);

// Fills Count bytes from consecutive digit pairs of Text, either letter case, first pair first.
// A character that is not a hexadecimal digit, and a digit Text lacks, count as 0.
void HexToBlock(const QString& Text, std::uint8_t* Bytes, int Count);

// The value of one hexadecimal digit, or -1.
int HexDigitValue(QChar Digit);
