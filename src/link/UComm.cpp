#include "UComm.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "LineQuiet.h"
#include "PortMap.h"
#include "TComm.h"

namespace {

// Clears a flag however the scope is left, also when an exception passes.
class FlagReset {
public:
    explicit FlagReset(bool& Flag) : FFlag(Flag) {}
    ~FlagReset() { FFlag = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    bool& FFlag;
};

}  // namespace

TKVComm::TKVComm() : FSerial(std::make_unique<TComm>()) {
    FSerial->SetBaudRate(9600);
    FSerial->SetByteSize(8);
    FSerial->SetStopBits(1);
    FSerial->SetInputLen(128);
    FSerial->OnReceiveData = [this](TComm* Sender, const char* Buffer, quint16 BufferLength) {
        CommReceiveData(Sender, Buffer, BufferLength);
    };
    FSerial->OnPortLost = [this](TComm* Sender) { CommPortLost(Sender); };
}

TKVComm::~TKVComm() {
    if (IsOpen()) Close();
}

bool TKVComm::Open(quint8 Port) {
    if (IsOpen()) Close();
    ForgetEarlierRequests();
    FSerial->SetCommPort(Port);
    try {
        FSerial->StartComm();
    } catch (const ECommsError&) {
        return false;
    }
    return true;
}

void TKVComm::Close() {
    if (FSerial->PortOpen()) FSerial->StopComm();
    ForgetEarlierRequests();
}

// Nothing sent on a port before it was opened can be answered on it.
void TKVComm::ForgetEarlierRequests() {
    FPortLost = FPortLostTold = FUnanswered = false;
    FRepliesOwed = 0;
    FReplyMayBeLate = false;
}

bool TKVComm::IsOpen() const { return FSerial->PortOpen(); }

void TKVComm::WaitUntilReady(int Milliseconds) { FSerial->WaitUntilReady(Milliseconds); }

QString TKVComm::OpenFailure() const { return FSerial->LastOpenFailure(); }

QString TKVComm::DeviceName(quint8 Port) const { return PortDevice(Port); }

bool TKVComm::SendCommand(const QByteArray& Request) { return Exchange(Request); }

bool TKVComm::SendCommandWithParams(const QByteArray& Command, const TModuleParams& Params) {
    return Exchange(Command + ParamsToBytes(Params));
}

bool TKVComm::Exchange(const QByteArray& Request) {
    if (FBusy) return false;
    bool answered = false;
    {
        FBusy = true;
        FlagReset busyGuard(FBusy);
        answered = AwaitReply(Request);
    }
    // A loss noticed while the exchange waited is told now that the link is idle again.
    if (FPortLost) TellPortLost();
    return answered;
}

bool TKVComm::AwaitReply(const QByteArray& Request) {
    // After a request that got no reply, its reply may still be on its way: the line is let go
    // quiet first, so that a reply that comes a little late is dropped, not taken for this one's.
    // One that comes later still may yet be taken for it, and the caller is told so.
    FReplyMayBeLate = LateReplyPossible();
    if (FUnanswered) {
        if (!LetLineGoQuiet(*FSerial, FUnansweredSince, LATE_REPLY_QUIET_MS, LATE_REPLY_LIMIT_MS,
                            [this] { return FPortLost; }))
            return false;
        FUnanswered = false;
    }
    FReceived = false;
    FReplyLen = 0;
    FAwaitingReply = true;
    FSerial->Output(Request);
    const bool Answered = AwaitReplyPasses();
    FAwaitingReply = false;
    if (!Answered && FSerial->PortOpen()) {
        FUnanswered = true;
        FUnansweredSince.start();
        ++FRepliesOwed;
    }
    return Answered;
}

bool TKVComm::AwaitReplyPasses() {
    // The reply is looked for before each pass's event processing, so what the last pass delivers
    // is never examined: a reply must arrive within the first 50 passes. Each pass's sleep ends as
    // soon as a block is waiting to be handed over, and a pass that has just received the reply
    // skips it, since the next pass will return at once anyway. On a lost port nothing can answer,
    // so the wait ends there, after the blocks that came before the loss.
    for (int pass = 1; pass <= EXCHANGE_PASSES; ++pass) {
        if (FReceived) return true;
        if (FPortLost) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (FReceived && pass < EXCHANGE_PASSES) continue;
        FSerial->WaitForBlock(PASS_SLEEP_MS);
    }
    return false;
}

void TKVComm::CommReceiveData(TComm*, const char* Buffer, quint16 BufferLength) {
    // The last two bytes of every block are dropped unseen; a one-byte block leaves -1.
    const int n = std::min<int>(int(BufferLength) - 2, int(sizeof(FBuffer)));
    if (n > 0) std::memcpy(FBuffer, Buffer, size_t(n));
    FReplyLen = n;
    FReceived = true;
    // A block that no exchange waits for is the reply of an earlier request, come late.
    if (!FAwaitingReply && FRepliesOwed > 0) --FRepliesOwed;
}

void TKVComm::CommPortLost(TComm*) {
    FPortLost = true;
    if (!FBusy) TellPortLost();
}

void TKVComm::TellPortLost() {
    if (FPortLostTold) return;
    FPortLostTold = true;
    if (OnPortLost) OnPortLost();
}

void TKVComm::GetReplyText(QString& Text) const {
    if (!FReceived || FReplyLen == 0) return;
    if (FReplyLen < 0) {
        Text.clear();
        return;
    }
    Text = ReplyText(QByteArray(reinterpret_cast<const char*>(FBuffer), FReplyLen));
}

void TKVComm::GetReplyBlock(TModuleParams& Params) const {
    if (!FReceived || FReplyLen == 0) {
        Params = {};
        return;
    }
    if (FReplyLen < 0) return;
    std::memcpy(&Params, FBuffer, size_t(std::min(FReplyLen, PARAMS_SIZE)));
}
