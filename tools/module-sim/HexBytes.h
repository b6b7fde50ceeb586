// Hexadecimal text for the simulator's log and its command line.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// "AA FA 01": upper-case byte pairs separated by single spaces.
QByteArray SpacedHex(const QByteArray& Bytes);

// Reads hexadecimal digit pairs; spaces between pairs are allowed. Empty when Text is not whole
// bytes of hexadecimal digits (an empty Text gives an empty byte string, not nothing).
std::optional<QByteArray> ParseHexBytes(const QString& Text);
