// A request/reply link for callers that know how long a successful reply is. The window's link
// (TKVComm) ends every reply after 100 ms of silence, since it cannot know a reply's length; this
// one ends a reply as soon as the expected number of bytes has come and the line has then stayed
// quiet for QUIET_MS, so that a reply that goes on beyond that length is still seen whole and
// refused. A reply that stops short, and one of a request without a known reply length, ends once
// the line has been silent for SILENCE_MS. Either way the reply counts only when it was complete
// within the window's wait: its last byte REPLY_DEADLINE_MS after the request at the latest.
//
// A reply is only what came after its request went out. After an exchange whose reply was not
// known to be whole (no reply, a late one, one of the wrong length, or one of unknown length that
// does not end its line), the next request first lets the line go quiet for LATE_REPLY_QUIET_MS
// and drops what came, so that the rest of one answer is never joined to the next. A module ends
// each answer with CR LF: a reply of unknown length that paused before its end does not end so.
//
// TComm frames the incoming bytes with a short ReadIntervalTimeout (QUIET_MS); this class joins
// those blocks into one reply. Like TKVComm it runs in the thread that made it and processes that
// thread's events while it waits.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <optional>

#include "UComm.h"

class QEventLoop;
class TComm;

class TKnownLengthLink {
public:
    TKnownLengthLink();
    ~TKnownLengthLink();
    TKnownLengthLink(const TKnownLengthLink&) = delete;
    TKnownLengthLink& operator=(const TKnownLengthLink&) = delete;

    // Port 1..255 through the port mapping (looked up again at each open), or a device path.
    bool OpenPort(int Port);
    bool OpenDevice(const QString& Device);
    void Close();
    bool IsOpen() const;
    QString OpenFailure() const;  // in words, why the last open failed
    QString DeviceName() const;   // what the last open tried
    // The device went away under the open port (hung up, unplugged): exchanges fail at once until
    // the port is opened again.
    bool PortLost() const { return FPortLost; }

    // Sends Request and waits for its reply. ReplyLength counts the reply's bytes before the two
    // trailing ones that every reply ends with; 0 means the length is not known. The result is
    // the whole reply as it came, the two trailing bytes included, or nothing (NoReply() tells
    // why). A reply cut short by the device's going is none: the device went (DeviceLost).
    std::optional<QByteArray> Exchange(const QByteArray& Request, int ReplyLength = 0);

    enum class TNoReply {
        None,
        Silent,     // no byte came in time
        Late,       // the reply was still coming when its time was up
        LineBusy,   // the line did not go quiet before the request; nothing was sent
        DeviceLost  // the device went away
    };
    // Why the last exchange gave nothing; None after a reply.
    TNoReply NoReply() const { return FNoReply; }

    static constexpr int TRAILING_BYTES = 2;
    // What a module's every answer ends with, in its two trailing bytes.
    static constexpr char LINE_END[] = "\r\n";
    // A reply without the two bytes at its end, which mean nothing.
    static QByteArray Body(const QByteArray& Reply) {
        return Reply.left(Reply.size() - TRAILING_BYTES);
    }
    // About ten byte times at 9600 baud.
    static constexpr int QUIET_MS = 10;
    // The silence that ends a reply of unknown length, or one that stops short.
    static constexpr int SILENCE_MS = 100;
    // The last byte of a reply must have come this long after its request at the latest. The
    // window takes a reply when its block has been handed over within 50 passes of 10 ms, and its
    // serial component hands a block over 100 ms after the block's last byte: 400 ms.
    static constexpr int REPLY_DEADLINE_MS =
        (TKVComm::EXCHANGE_PASSES - 1) * TKVComm::PASS_SLEEP_MS - SILENCE_MS;

private:
    // No window waits on this link's thread for its events: while the line goes quiet, it wakes
    // for a block, the device's loss, or every QUIET_ROUND_MS for what else the thread has to do.
    static constexpr int QUIET_ROUND_MS = 100;

    bool Open();
    // Before a request: drops what is on its way from before; false when the line would not go
    // quiet.
    bool LetGoQuiet();

    std::unique_ptr<TComm> FSerial;
    bool FPortLost = false;
    QEventLoop* FWaiting = nullptr;  // the wait of the exchange in progress
    TNoReply FNoReply = TNoReply::None;
    // The last exchange's reply was of its known length, or of unknown length and ended its
    // line, and ended in time: nothing of it can be on its way still. True on a port just opened.
    bool FWhole = true;
    QElapsedTimer FEnded;  // when the last exchange ended
};
