// A request/reply link for callers that know how long a successful reply is. The window's link
// (TKVComm) ends every reply after 100 ms of silence, since it cannot know a reply's length; this
// one ends a reply as soon as the expected number of bytes has come and the line has then stayed
// quiet for a few byte times, so that a reply that goes on beyond that length is still seen whole
// and refused. A reply that stops short is taken, as the window takes it, once the line has been
// silent for 100 ms; a request without a known reply length waits for that silence too.
//
// TComm frames the incoming bytes with a short ReadIntervalTimeout (the quiet time); this class
// joins those blocks into one reply. Like TKVComm it runs in the thread that made it and processes
// that thread's events while it waits.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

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
    // the whole reply as it came, the two trailing bytes included, or nothing when no byte came
    // within WAIT_MS or the device went away first.
    std::optional<QByteArray> Exchange(const QByteArray& Request, int ReplyLength = 0);

    static constexpr int TRAILING_BYTES = 2;
    // A reply without the two bytes at its end, which mean nothing.
    static QByteArray Body(const QByteArray& Reply) {
        return Reply.left(Reply.size() - TRAILING_BYTES);
    }
    // About ten byte times at 9600 baud.
    static constexpr int QUIET_MS = 10;
    // The silence that ends a reply of unknown length, or one that stops short.
    static constexpr int SILENCE_MS = 100;
    // A reply must be complete this long after its request, as in the window.
    static constexpr int WAIT_MS = 510;

private:
    bool Open();

    std::unique_ptr<TComm> FSerial;
    bool FPortLost = false;
    QEventLoop* FWaiting = nullptr;  // the wait of the exchange in progress
};
