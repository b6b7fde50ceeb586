// The module's configuration protocol: request frames, the parameter block and its codes,
// and the reading of replies. Requests are 0xAA 0xFA plus a command byte; only the write request
// carries a payload, the 14-byte parameter block. Replies have no header and no checksum.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <type_traits>

// The parameter block exactly as it travels, in offset order. Codes are unsigned bytes; some count
// from 0 (rates, power) and some from 1 (channel, band, data bits, stop bits, parity).
struct TModuleParams {
    std::uint8_t Channel;     // 1..40
    std::uint8_t Band;        // 1 = 433, 2 = 470, 3 = 868, 4 = 915 MHz
    std::uint8_t RFDataRate;  // index into RATE_TABLE
    std::uint8_t RFPower;     // 0..7
    std::uint8_t BaudRate;    // index into RATE_TABLE
    std::uint8_t DataBits;    // 1 = 7, 2 = 8, 3 = 9 bits
    std::uint8_t StopBits;    // 1 = 1, 2 = 2 stop bits
    std::uint8_t Parity;      // 1 = none, 2 = odd, 3 = even
    std::uint8_t NetID[4];    // raw bytes, shown in offset order
    std::uint8_t NodeID[2];   // raw bytes, shown in offset order
};

inline constexpr int PARAMS_SIZE = 14;
static_assert(sizeof(TModuleParams) == PARAMS_SIZE, "the parameter block has no padding");
static_assert(std::is_standard_layout_v<TModuleParams> &&
              std::is_trivially_copyable_v<TModuleParams>);

bool operator==(const TModuleParams& a, const TModuleParams& b);
inline bool operator!=(const TModuleParams& a, const TModuleParams& b) { return !(a == b); }

inline const QByteArray CMD_IDENTIFY{"\xAA\xFA\xAA", 3};
inline const QByteArray CMD_READ{"\xAA\xFA\x01", 3};
inline const QByteArray CMD_DEFAULT{"\xAA\xFA\x02", 3};
inline const QByteArray CMD_WRITE{"\xAA\xFA\x03", 3};

// Bits per second for the RF data rate and serial baud rate codes (the code is the position).
inline constexpr std::array<int, 10> RATE_TABLE{1200,  2400,  4800,  9600,  14400,
                                                19200, 38400, 57600, 76800, 115200};
// Nominal MHz of band codes 1..4 (position = code - 1).
inline constexpr std::array<int, 4> BAND_TABLE{433, 470, 868, 915};
inline constexpr int CHANNEL_COUNT = 40;
inline constexpr int POWER_LEVELS = 8;

// Fills the block the program shows as the module's defaults:
// 14 01 03 07 03 02 01 01 00 00 00 00 00 00.
void GetDefaultParams(TModuleParams& Params);

QByteArray ParamsToBytes(const TModuleParams& Params);
// The first 14 bytes of Bytes as a block; bytes that Bytes lacks are taken from Fill.
TModuleParams ParamsFromBytes(const QByteArray& Bytes, const TModuleParams& Fill = {});

// CMD_WRITE followed by the block: 17 bytes.
QByteArray WriteFrame(const TModuleParams& Params);

// A reply taken as text: its bytes read as single-byte characters.
QString ReplyText(const QByteArray& Reply);

// Identification replies read model, "_", three characters not shown, version.
struct TIdentification {
    QString Model;
    QString Version;
};
TIdentification SplitIdentification(const QString& Text);

// A write or restore reply succeeds when its whole text is "OK", letter case ignored.
bool IsOkReply(const QString& Text);
