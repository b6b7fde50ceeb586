// Any bytes as a profile file for pelliwend-cli: either the reader refuses them with a message
// that says what is wrong (the command then ends with status 2 and writes nothing), or it gives
// edits whose every value the module takes. A block made from them and written back out as a
// profile reads in again as the same block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Profile.h"
#include "protocol.h"

namespace {
void Check(bool Holds, const char* What) {
    if (Holds) return;
    std::fprintf(stderr, "property broken: %s\n", What);
    std::abort();
}

bool InRange(const TModuleParams& P) {
    return P.Channel >= 1 && P.Channel <= CHANNEL_COUNT && P.Band >= 1 && P.Band <= 4 &&
           P.RFDataRate < RATE_TABLE.size() && P.RFPower < POWER_LEVELS &&
           P.BaudRate < RATE_TABLE.size() && P.DataBits >= 1 && P.DataBits <= 3 &&
           P.StopBits >= 1 && P.StopBits <= 2 && P.Parity >= 1 && P.Parity <= 3;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QByteArray Json(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const TProfileResult Read = ReadProfile(Json, QStringLiteral("profile.json"));
    if (!Read.Ok) {
        Check(!Read.Error.trimmed().isEmpty(), "a refused profile is explained");
        return 0;
    }
    TModuleParams Block;
    GetDefaultParams(Block);
    Read.Edits.ApplyTo(Block);
    Check(InRange(Block), "a profile that is taken gives a block the module understands");

    const TProfileResult Again = ReadProfile(ProfileJson(Block), QStringLiteral("written.json"));
    Check(Again.Ok, "a written profile is read again");
    TModuleParams Copy{};
    Again.Edits.ApplyTo(Copy);
    Check(Copy == Block, "a written profile gives back its block");
    return 0;
}
