#include "KnownLengthLink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "LineQuiet.h"
#include "TComm.h"

TKnownLengthLink::TKnownLengthLink() : FSerial(std::make_unique<TComm>()) {
    FSerial->SetBaudRate(9600);
    FSerial->SetByteSize(8);
    FSerial->SetStopBits(1);
    FSerial->SetInputLen(128);
    FSerial->SetReadIntervalTimeout(QUIET_MS);
    FSerial->OnPortLost = [this](TComm*) {
        FPortLost = true;
        if (FWaiting) FWaiting->quit();
    };
}

TKnownLengthLink::~TKnownLengthLink() { Close(); }

bool TKnownLengthLink::OpenPort(int Port) {
    FSerial->SetDevice({});
    FSerial->SetCommPort(Port);
    return Open();
}

bool TKnownLengthLink::OpenDevice(const QString& Device) {
    FSerial->SetDevice(Device);
    return Open();
}

bool TKnownLengthLink::Open() {
    Close();
    FPortLost = false;
    FWhole = true;
    try {
        FSerial->StartComm();
    } catch (const ECommsError&) {
        return false;
    }
    return FSerial->PortOpen();
}

void TKnownLengthLink::Close() {
    if (FSerial->PortOpen()) FSerial->StopComm();
    FPortLost = false;
}

bool TKnownLengthLink::IsOpen() const { return FSerial->PortOpen(); }

QString TKnownLengthLink::OpenFailure() const {
    if (!FSerial->LastOpenFailure().isEmpty()) return FSerial->LastOpenFailure();
    return FSerial->PortOpenError().trimmed();
}

QString TKnownLengthLink::DeviceName() const { return FSerial->DeviceName(); }

bool TKnownLengthLink::LetGoQuiet() {
    if (FWhole) {
        // Nothing of the last reply is left to come; a block already queued belongs to no one, and
        // without a receive handler it is dropped as it is handed over.
        QCoreApplication::processEvents();
        return true;
    }
    return LetLineGoQuiet(
        *FSerial, FEnded, LATE_REPLY_QUIET_MS, LATE_REPLY_LIMIT_MS, [this] { return FPortLost; },
        QUIET_ROUND_MS);
}

std::optional<QByteArray> TKnownLengthLink::Exchange(const QByteArray& Request, int ReplyLength) {
    const bool Quiet = LetGoQuiet();
    FNoReply = FPortLost ? TNoReply::DeviceLost : TNoReply::LineBusy;
    if (FPortLost || !Quiet) return std::nullopt;
    FWhole = false;

    const int whole = ReplyLength > 0 ? ReplyLength + TRAILING_BYTES : 0;
    QByteArray reply;
    bool late = false;
    QEventLoop loop;
    // Each block that TComm hands over ends with QUIET_MS of quiet, so the rest of the silence
    // that ends a reply is counted from its arrival.
    QTimer silence;
    silence.setSingleShot(true);
    silence.setTimerType(Qt::PreciseTimer);
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        // Bytes that came since the last block (while this thread was held up) are the reply
        // going on: the silence is counted from them, and their block decides.
        const qint64 Quiet = FSerial->QuietMs();
        if (Quiet < SILENCE_MS - QUIET_MS) {
            silence.start(int(SILENCE_MS - Quiet));
            return;
        }
        loop.quit();
    });
    // A block whose last byte came by the deadline is handed over QUIET_MS later. When the time is
    // up in the middle of a reply, the silence still decides: a further block means the reply was
    // still coming.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    bool timeUp = false;
    QElapsedTimer sent;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timeUp = true;
        if (silence.isActive()) return;
        // Bytes that have come but not yet ended their block are a reply still coming.
        late = FSerial->QuietMs() < sent.elapsed();
        loop.quit();
    });

    FSerial->OnReceiveData = [&](TComm*, const char* Buffer, quint16 Length) {
        if (timeUp) {
            late = true;
            loop.quit();
            return;
        }
        reply.append(Buffer, Length);
        if (whole > 0 && reply.size() >= whole)
            loop.quit();
        else
            silence.start(SILENCE_MS - QUIET_MS);
    };
    FSerial->Output(Request);
    sent.start();
    deadline.start(REPLY_DEADLINE_MS + QUIET_MS);
    FWaiting = &loop;
    loop.exec();
    FWaiting = nullptr;
    FSerial->OnReceiveData = nullptr;
    FEnded.start();

    // A reply that the device's going cut short tells nothing of the module: the device went.
    const bool CutShort = whole > 0 ? reply.size() < whole : !reply.endsWith(LINE_END);
    if (FPortLost && CutShort) {
        FNoReply = TNoReply::DeviceLost;
        return std::nullopt;
    }
    if (late) {
        FNoReply = TNoReply::Late;
        return std::nullopt;
    }
    if (reply.isEmpty()) {
        FNoReply = TNoReply::Silent;
        return std::nullopt;
    }
    FNoReply = TNoReply::None;
    FWhole = whole > 0 ? reply.size() == whole : reply.endsWith(LINE_END);
    return reply;
}
