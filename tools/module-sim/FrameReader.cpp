/*
 * Buffers raw bytes and cuts them into frames, one per call of Next. The caller appends what it
 * has read, then calls Next until a step comes back without a frame. Each step removes exactly the
 * bytes it reports, so a caller can add up both lengths to follow its place in the stream.
 */
#include "FrameReader.h"

#include <utility>

#include "protocol.h"

namespace {
constexpr char HEADER_1 = '\xAA';
constexpr char HEADER_2 = '\xFA';
constexpr int HEADER_SIZE = 3;
}  // namespace

TFrameReader::TFrameReader(std::function<bool(std::uint8_t)> IsCommand)
    : FIsCommand(std::move(IsCommand)) {}

void TFrameReader::Append(const QByteArray& Bytes) { FPending += Bytes; }

TFrameReader::TStep TFrameReader::Next() {
    TStep Step;
    qsizetype Start = 0;
    const qsizetype Size = FPending.size();
    while (Start < Size) {
        const qsizetype Left = Size - Start;
        bool Fits = FPending[Start] == HEADER_1;
        // A header cut off at the end of the buffer still fits, so a lone 0xAA is kept, not
        // skipped.
        if (Fits && Left >= 2) Fits = FPending[Start + 1] == HEADER_2;
        if (Fits && Left >= HEADER_SIZE) {
            const auto Command = static_cast<std::uint8_t>(FPending[Start + 2]);
            Fits = FIsCommand(Command);
            if (Fits) {
                const qsizetype Length = Command == static_cast<std::uint8_t>(CMD_WRITE[2])
                                             ? HEADER_SIZE + PARAMS_SIZE
                                             : HEADER_SIZE;
                // With 55 AA FA and a write command but an incomplete block, Start is 1: 55 is
                // handed back now and the partial frame moves to the front.
                if (Left >= Length) Step.Frame = FPending.mid(Start, Length);
                Step.Skipped = FPending.left(Start);
                FPending.remove(0, Start + (Step.Frame ? Length : 0));
                return Step;
            }
        }
        if (Fits) break;  // a frame may be starting: wait for more bytes
        ++Start;
    }
    Step.Skipped = FPending.left(Start);
    FPending.remove(0, Start);
    return Step;
}
