/*
 * Models arrival times by counting stream positions: Arrived places a read on the time axis,
 * Consumed moves the reading position, and LastConsumedEnd turns that position into a time.
 */
#include "InboundLine.h"

#include <algorithm>

#include "LineTiming.h"

namespace {
qint64 NowNs() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return qint64(T.tv_sec) * NS_PER_S + T.tv_nsec;
}
}  // namespace

TInboundLine::TInboundLine(bool Pace) : FPace(Pace) {}

void TInboundLine::Arrived(qsizetype Count) {
    const qint64 Now = NowNs();
    FChunkStartNs = FPace ? std::max(Now, FLineFreeNs) : Now;
    FChunkFirst = FRead;
    FRead += Count;
    FLineFreeNs = FChunkStartNs + (FPace ? Count * BYTE_NS : 0);
}

void TInboundLine::Consumed(qsizetype Count) { FConsumed += Count; }

timespec TInboundLine::LastConsumedEnd() const {
    // Zero when everything consumed came from earlier reads. Three bytes into the latest read give
    // 3 * 1,041,666 ns after its start.
    const qint64 InChunk = std::max<qint64>(0, FConsumed - FChunkFirst);
    const qint64 End = FChunkStartNs + (FPace ? InChunk * BYTE_NS : 0);
    timespec T{};
    T.tv_sec = time_t(End / NS_PER_S);
    T.tv_nsec = long(End % NS_PER_S);
    return T;
}
