// Any bytes as a profile file for pelliwend-cli: either the reader refuses them with a message
// that says what is wrong (the command then ends with status 2 and writes nothing), or it gives
// edits whose every value the module takes. A block made from them and written back out as a
// profile reads in again as the same block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzProperties.h"
#include "Profile.h"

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
