// TKVComm: the serial port as a request/reply channel for the window. An exchange sends a request
// and waits up to 51 passes of event processing and a sleep of at most 10 ms for the reply block
// (the sleep ends when a block arrives), so the window stays responsive; FBusy guards against an
// exchange started from inside that wait.
//
// Late replies: after an exchange that got no reply, the next one first lets the line go quiet
// (LetLineGoQuiet), dropping what comes, before it sends. That drops a reply up to about 1.3 s
// late (the wait ends 0.5 s after the request, the line must then stay quiet for 0.8 s). A reply
// later than that would land in a later exchange's wait, and no byte of it tells whose reply it is.
// So the link keeps count of the replies still owed by requests that went unanswered (a block that
// comes while no exchange waits for one pays one of them), and ReplyMayBeLate() tells the caller
// that the reply of the last exchange may be such a late one: the window then checks by other
// means (a write by reading the block back, a restore by a read before it) before it takes that
// reply as an answer. So a reply that comes after its request's wait has ended, however late,
// never passes unchecked for a later request's.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

#include "protocol.h"

class TComm;

class TKVComm {
public:
    TKVComm();
    ~TKVComm();
    TKVComm(const TKVComm&) = delete;
    TKVComm& operator=(const TKVComm&) = delete;

    // Closes an open port first. False when the port cannot be opened; OpenFailure() says why.
    bool Open(quint8 Port);
    void Close();
    bool IsOpen() const;
    // The pause granted a port just opened before its first request: at most Milliseconds, over as
    // soon as the port takes requests.
    void WaitUntilReady(int Milliseconds);

    bool SendCommand(const QByteArray& Request);
    bool SendCommandWithParams(const QByteArray& Command, const TModuleParams& Params);

    // The stored reply as text. Text stays as it was when no reply, or an empty one, is stored;
    // a one-byte block (length -1) empties it.
    void GetReplyText(QString& Text) const;
    // The first stored bytes, at most 14, over Params; the rest of Params stays as it was. All 14
    // bytes become 0 when no reply, or an empty one, is stored; a one-byte block leaves Params.
    void GetReplyBlock(TModuleParams& Params) const;

    bool Busy() const { return FBusy; }
    // True when the last exchange followed one that got no reply, or started while a reply was
    // still owed by such an exchange: its reply may be that late reply and not its own.
    bool ReplyMayBeLate() const { return FReplyMayBeLate; }
    // Whether the next exchange's reply may be such a late one, asked before it starts.
    bool LateReplyPossible() const { return FUnanswered || FRepliesOwed > 0; }
    // For a caller that has seen a reply that can only be the module's answer to the last request
    // (a block read back just as it was written): a module answers in order, so no reply to an
    // earlier request is still to come.
    void ForgetOwedReplies() { FRepliesOwed = 0; }
    // The serial component the link owns. Its OnReceiveData is the link's receive handler: every
    // block that arrives goes through it.
    TComm& Serial() { return *FSerial; }
    // Valid bytes of the stored reply: the received block less its last two bytes (-1..126).
    int ReplyLength() const { return FReplyLen; }
    QString OpenFailure() const;
    QString DeviceName(quint8 Port) const;

    // Called once when the device goes away under the open port (hung up, unplugged), never while
    // an exchange waits: a waiting exchange then fails at once and the call follows as it ends.
    // Exchanges on the lost port fail at once until it is closed or opened again.
    std::function<void()> OnPortLost;

    static constexpr int EXCHANGE_PASSES = 51;
    static constexpr int PASS_SLEEP_MS = 10;

private:
    bool Exchange(const QByteArray& Request);
    bool AwaitReply(const QByteArray& Request);
    bool AwaitReplyPasses();
    void CommReceiveData(TComm* Sender, const char* Buffer, quint16 BufferLength);
    void CommPortLost(TComm* Sender);
    void TellPortLost();
    void ForgetEarlierRequests();

    std::unique_ptr<TComm> FSerial;
    bool FBusy = false;
    bool FReceived = false;
    quint8 FBuffer[130] = {};
    qint32 FReplyLen = 0;
    bool FPortLost = false;      // the device of the open port has gone
    bool FPortLostTold = false;  // and OnPortLost has been called for it
    // The last exchange on the open port sent its request and got no reply in time; since when.
    bool FUnanswered = false;
    QElapsedTimer FUnansweredSince;
    // Requests on the open port whose reply has not come (their exchange ended without one), less
    // the blocks that came since while no exchange waited for a reply.
    int FRepliesOwed = 0;
    bool FAwaitingReply = false;  // a request has gone out and its exchange waits for the reply
    bool FReplyMayBeLate = false;
};
