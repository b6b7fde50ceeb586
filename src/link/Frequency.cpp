#include "Frequency.h"

#include "protocol.h"

std::optional<double> ChannelFrequencyMHz(int Band, int Channel) {
    if (Band < 1 || Band > int(BAND_TABLE.size()) || Channel < 1 || Channel > CHANNEL_COUNT)
        return std::nullopt;
    const int base = BAND_TABLE[Band - 1];
    // The nominal frequency plus 0.92 MHz falls on channel 20 of the 433 and 868 MHz bands, on
    // channel 1 of the 470 MHz band and on channel 21 of the 915 MHz band.
    if (Band == 2) return Channel + base + 0.92 - 1;
    if (Band == 4) return Channel + (base - 20) + 0.92 - 1;
    return Channel + (base - 20) + 0.92;
}
