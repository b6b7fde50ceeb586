// Any block into the link's receive path, as the serial component hands it over, then everything
// the window reads from it: the reply text, the reply block, the identification split and the
// OK check. Nothing may crash, read past the block or keep more than the block's bytes less two.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TComm.h"
#include "UComm.h"
#include "protocol.h"

namespace {
void Check(bool Holds) {
    if (!Holds) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    // A block is 1 to 128 bytes as the component delivers it; its count travels in 16 bits, and
    // the handler must hold for every count it can be given.
    if (Size == 0 || Size > 0xFFFF) return 0;
    static TKVComm Comm;
    // The block comes in a buffer of exactly its size, so that reading past it is caught.
    char* Block = static_cast<char*>(std::malloc(Size));
    std::memcpy(Block, Data, Size);
    TComm& Serial = Comm.Serial();
    Serial.OnReceiveData(&Serial, Block, quint16(Size));
    std::free(Block);

    const int Kept = Comm.ReplyLength();
    Check(Kept == std::min<int>(int(Size) - 2, 130));

    QString Text = QStringLiteral("unchanged");
    Comm.GetReplyText(Text);
    if (Kept == 0)
        Check(Text == QLatin1String("unchanged"));
    else if (Kept < 0)
        Check(Text.isEmpty());
    else
        Check(Text == QString::fromLatin1(reinterpret_cast<const char*>(Data), Kept));

    TModuleParams Before;
    std::memset(&Before, 0x5A, sizeof Before);
    TModuleParams Params = Before;
    Comm.GetReplyBlock(Params);
    const QByteArray Got = ParamsToBytes(Params);
    if (Kept == 0) {
        Check(Got == QByteArray(PARAMS_SIZE, '\0'));
    } else if (Kept < 0) {
        Check(Params == Before);
    } else {
        const int Taken = std::min(Kept, PARAMS_SIZE);
        Check(Got.left(Taken) == QByteArray(reinterpret_cast<const char*>(Data), Taken));
        Check(Got.mid(Taken) == ParamsToBytes(Before).mid(Taken));
    }

    const TIdentification Id = SplitIdentification(Text);
    const qsizetype Underscore = Text.indexOf(QLatin1Char('_'));
    Check(!Id.Model.contains(QLatin1Char('_')));
    Check(Text.startsWith(Id.Model) && Text.endsWith(Id.Version));
    if (Underscore > 0) Check(Id.Model.size() == Underscore);
    if (!Id.Version.isEmpty()) Check(Text.size() - Id.Version.size() == Underscore + 4);
    Check(IsOkReply(Text) == (Text.size() == 2 && Text.toUpper() == QLatin1String("OK")));
    return 0;
}
