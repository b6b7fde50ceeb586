// What the fuzz targets of the files read from outside check of every input they take.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "protocol.h"

// Ends the run with the broken property named, so that libFuzzer keeps the input.
inline void Check(bool Holds, const char* What) {
    if (Holds) return;
    std::fprintf(stderr, "property broken: %s\n", What);
    std::abort();
}

// Every field holds a code the module takes.
inline bool InRange(const TModuleParams& P) {
    return P.Channel >= 1 && P.Channel <= CHANNEL_COUNT && P.Band >= 1 && P.Band <= 4 &&
           P.RFDataRate < RATE_TABLE.size() && P.RFPower < POWER_LEVELS &&
           P.BaudRate < RATE_TABLE.size() && P.DataBits >= 1 && P.DataBits <= 3 &&
           P.StopBits >= 1 && P.StopBits <= 2 && P.Parity >= 1 && P.Parity <= 3;
}
