// Bytes written as hexadecimal digits in a test: Hex("AAFA01").
#pragma once

#include <QByteArray>

inline QByteArray Hex(const char* Text) { return QByteArray::fromHex(Text); }
