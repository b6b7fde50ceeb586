// The radio frequency that a band and a channel give, in MHz, as the window shows it.
#pragma once

#include <optional>

// Band code 1..4 and channel 1..40; nothing for codes outside those ranges.
std::optional<double> ChannelFrequencyMHz(int Band, int Channel);
