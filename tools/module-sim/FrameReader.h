// Cuts the bytes arriving on the line into request frames: 0xAA 0xFA, a command byte and, for a
// write, the 14-byte block. Bytes that cannot start a frame are handed back as skipped.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>

class TFrameReader {
public:
    // IsCommand tells which command bytes make a frame besides the header.
    explicit TFrameReader(std::function<bool(std::uint8_t)> IsCommand);

    void Append(const QByteArray& Bytes);

    struct TStep {
        QByteArray Skipped;               // bytes dropped before the frame (or before the wait)
        std::optional<QByteArray> Frame;  // empty: more bytes are needed
    };
    // The next whole frame, if there is one; a partial frame stays for the next Append.
    TStep Next();

private:
    std::function<bool(std::uint8_t)> FIsCommand;
    QByteArray FPending;
};
