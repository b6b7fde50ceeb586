// The line's timing at 9600 baud, 10 bits a byte (start bit, 8 data bits, stop bit), in
// nanoseconds on the monotonic clock.
#pragma once

constexpr long long NS_PER_S = 1000000000LL;
constexpr long long BITS_PER_BYTE = 10;
constexpr long long BAUD = 9600;
constexpr long long BYTE_NS = BITS_PER_BYTE * NS_PER_S / BAUD;
