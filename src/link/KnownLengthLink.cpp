#include "KnownLengthLink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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

std::optional<QByteArray> TKnownLengthLink::Exchange(const QByteArray& Request, int ReplyLength) {
    // What is still on its way from an earlier reply belongs to no one: no handler takes it.
    QCoreApplication::processEvents();
    if (FPortLost) return std::nullopt;

    const int whole = ReplyLength > 0 ? ReplyLength + TRAILING_BYTES : 0;
    QByteArray reply;
    QEventLoop loop;
    // Each block that TComm hands over ends with QUIET_MS of quiet, so the rest of the silence
    // that ends a reply is counted from its arrival.
    QTimer silence;
    silence.setSingleShot(true);
    silence.setTimerType(Qt::PreciseTimer);
    silence.setInterval(SILENCE_MS - QUIET_MS);
    QObject::connect(&silence, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    FSerial->OnReceiveData = [&](TComm*, const char* Buffer, quint16 Length) {
        reply.append(Buffer, Length);
        if (whole > 0 && reply.size() >= whole)
            loop.quit();
        else
            silence.start();
    };
    FSerial->Output(Request);
    deadline.start(WAIT_MS);
    FWaiting = &loop;
    loop.exec();
    FWaiting = nullptr;
    FSerial->OnReceiveData = nullptr;

    if (reply.isEmpty()) return std::nullopt;
    return reply;
}
