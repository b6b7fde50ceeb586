// Hexadecimal text for the simulator's log and its command line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// "AA FA 01": upper-case byte pairs separated by single spaces.
QByteArray SpacedHex(const QByteArray& Bytes);

// Reads hexadecimal digit pairs; spaces between pairs are allowed. Empty when Text is not whole
// bytes of hexadecimal digits (an empty Text gives an empty byte string, not nothing).
std::optional<QByteArray> ParseHexBytes(const QString& Text);
// "HEX:HEX:...", one byte string an item (an item may be empty); nothing when an item is not hex.
std::optional<QList<QByteArray>> ParseHexList(const QString& Text);
