// The request side of a 9600 baud line. The pseudo-terminal hands the tool's bytes over the moment
// they are written; this works out when each would have finished arriving on a real line, 10 bit
// times a byte, the bytes of each read following those before them and starting no earlier than
// they were read. With pacing off every byte counts as arrived when it is read.
#pragma once

#include <QtGlobal>
#include <ctime>

class TInboundLine {
public:
    explicit TInboundLine(bool Pace);

    void Arrived(qsizetype Count);   // a read of Count bytes, just now
    void Consumed(qsizetype Count);  // bytes taken from the front: frames and skipped bytes
    // When the last byte consumed so far is through on the line.
    timespec LastConsumedEnd() const;

private:
    bool FPace;
    qint64 FLineFreeNs = 0;    // when the bytes read so far are all through
    qint64 FChunkStartNs = 0;  // when the first byte of the latest read started on the line
    qint64 FChunkFirst = 0;    // its place in the stream
    qint64 FRead = 0;
    qint64 FConsumed = 0;
};
