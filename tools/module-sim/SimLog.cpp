/*
 * Formats frames as marked hexadecimal lines and writes them by length through Line.
 */
#include "SimLog.h"

#include <cstdio>

#include "HexBytes.h"

namespace SimLog {

void Line(const QByteArray& Text) {
    std::fwrite(Text.constData(), 1, static_cast<size_t>(Text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Received(const QByteArray& Frame) { Line("<- " + SpacedHex(Frame)); }
// An empty reply would leave a space at the end; trimming makes it "->".
void Sent(const QByteArray& Reply) { Line(("-> " + SpacedHex(Reply)).trimmed()); }
void Skipped(const QByteArray& Bytes) { Line("?? " + SpacedHex(Bytes)); }

}  // namespace SimLog
