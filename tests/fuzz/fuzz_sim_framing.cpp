// Any bytes arriving at the simulated module, in pieces of any size: the frame reader cuts them
// into whole request frames and skipped bytes without losing or inventing any, every frame is a
// known request of its right length, and the module answers each without crashing.
#include <cstdint>
#include <cstdlib>

#include "FrameReader.h"
#include "SimModule.h"
#include "SimOptions.h"
#include "protocol.h"

namespace {
void Check(bool Holds) {
    if (!Holds) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 1) return 0;
    TSimOptions Options;
    GetDefaultParams(Options.Block);
    if (Data[0] & 1) Options.FixedReplies[0x55] = "fixed";  // one command known only this way
    TSimModule Module(Options);
    TFrameReader Reader([&Module](std::uint8_t Command) { return Module.IsCommand(Command); });

    // The first byte sets the pieces' sizes; the rest is the line.
    const unsigned Piece = 1 + Data[0] / 2 % 24;
    const QByteArray Line(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    QByteArray Seen;
    for (qsizetype At = 0; At < Line.size(); At += Piece) {
        Reader.Append(Line.mid(At, Piece));
        for (;;) {
            const TFrameReader::TStep Step = Reader.Next();
            Seen += Step.Skipped;
            if (!Step.Frame) break;
            const QByteArray& Frame = *Step.Frame;
            Check(Frame.size() >= 3 && Frame.startsWith("\xAA\xFA"));
            const auto Command = static_cast<std::uint8_t>(Frame[2]);
            Check(Module.IsCommand(Command));
            Check(Frame.size() == (Command == 0x03 ? 3 + PARAMS_SIZE : 3));
            Seen += Frame;
            const TSimModule::TAnswer Answer = Module.Handle(Frame);
            Check(Answer.Reply.has_value());
            if (Command == 0x03) Check(ParamsToBytes(Module.Block()) == Frame.mid(3));
        }
    }
    // What is still held is the start of a frame that may yet be completed.
    Check(Line.startsWith(Seen));
    const QByteArray Held = Line.mid(Seen.size());
    Check(Held.size() < 3 + PARAMS_SIZE);
    if (!Held.isEmpty()) Check(Held[0] == '\xAA');
    return 0;
}
