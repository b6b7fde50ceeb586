#include "TComm.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "PortMap.h"
#include "TCommWorker.h"

namespace {

const char ERROR_OPENING[] = "Error opening serial port";
const char ERROR_BUFFER[] = "Cannot setup comm buffer";
const char NOT_A_COMM_HANDLE[] = "File handle is not a comm handle ";
const char NO_READ_THREAD[] = "Unable to create read thread";
const char NO_EVENT[] = "Unable to create event";

// The blocks of one open port that the worker has posted and the owning thread has not yet taken
// from its event queue. Shared by both threads; a new open gets a new one, so a block left over
// from an earlier open never wakes a wait. A block can be taken before it is counted (the count
// then dips below zero for a moment), never counted before it is in the queue.
class BlockMailbox {
public:
    // Called by the worker as bytes come in, before they join a block.
    void BytesCame() { FLastByte.store(Now(), std::memory_order_relaxed); }
    // Milliseconds since the last byte came in; a port that has received nothing counts as quiet
    // since the beginning of time.
    qint64 QuietMs() const {
        const qint64 Last = FLastByte.load(std::memory_order_relaxed);
        return Last < 0 ? std::numeric_limits<qint64>::max() : (Now() - Last) / 1000000;
    }

    void Posted() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            ++FWaiting;
        }
        FArrived.notify_all();
    }
    void Taken() {
        std::lock_guard<std::mutex> lock(FMutex);
        --FWaiting;
    }
    bool WaitFor(int Milliseconds) {
        std::unique_lock<std::mutex> lock(FMutex);
        return FArrived.wait_for(lock, std::chrono::milliseconds(Milliseconds),
                                 [this] { return FWaiting > 0; });
    }

private:
    static qint64 Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::mutex FMutex;
    std::condition_variable FArrived;
    int FWaiting = 0;
    std::atomic<qint64> FLastByte{-1};
};

}  // namespace

struct TComm::Private {
    int Port = 1;
    QString Device;  // when set, opened instead of the port mapping's device
    TCommSettings Settings;

    // Set while the component holds the device, also after the device has gone away under it: only
    // StopComm lets go of the port as the rest of the program sees it.
    bool Open = false;
    // Counts opens and closes; a block carries the count of its open and is dropped on arrival
    // when the port has been closed (or reopened) since it was sent.
    quint64 Generation = 0;
    QString PortOpenError;
    QString LastOpenFailure;
    std::shared_ptr<BlockMailbox> Mailbox;  // of the open port; none while closed

    std::unique_ptr<QThread> Thread;
    std::unique_ptr<TCommWorker> Worker;

    void EndWorker() {
        if (!Worker) return;
        TCommWorker* worker = Worker.get();
        QMetaObject::invokeMethod(
            worker, [worker] { worker->Close(); }, Qt::BlockingQueuedConnection);
        Thread->quit();
        Thread->wait();
        Worker.reset();
        Thread.reset();
    }
};

TComm::TComm(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

TComm::~TComm() { StopComm(); }

int TComm::CommPort() const { return d->Port; }

void TComm::SetCommPort(int Port) {
    if (Port >= 1 && Port <= 255) d->Port = Port;
}

void TComm::SetDevice(const QString& Device) { d->Device = Device; }

qint32 TComm::BaudRate() const { return d->Settings.BaudRate; }

void TComm::SetBaudRate(qint32 Rate) {
    if (Rate > 0) d->Settings.BaudRate = Rate;
}

int TComm::ByteSize() const { return d->Settings.ByteSize; }

void TComm::SetByteSize(int Bits) {
    if (Bits >= 5 && Bits <= 8) d->Settings.ByteSize = Bits;
}

int TComm::StopBits() const { return d->Settings.StopBits; }

void TComm::SetStopBits(int Bits) {
    if (Bits == 1 || Bits == 2) d->Settings.StopBits = Bits;
}

int TComm::InputLen() const { return d->Settings.InputLen; }

void TComm::SetInputLen(int Length) {
    // A block's length travels as a 16-bit count.
    if (Length >= 1 && Length <= 0xFFFF) d->Settings.InputLen = Length;
}

int TComm::ReadIntervalTimeout() const { return d->Settings.ReadIntervalTimeout; }

void TComm::SetReadIntervalTimeout(int Milliseconds) {
    if (Milliseconds >= 0) d->Settings.ReadIntervalTimeout = Milliseconds;
}

void TComm::StartComm() {
    if (d->Open) return;
    d->PortOpenError.clear();
    const QString device = DeviceName();
    if (device.isEmpty()) {
        d->LastOpenFailure = QStringLiteral("COM%1 names no device on this system.").arg(d->Port);
        throw ECommsError(ERROR_OPENING);
    }

    const quint64 generation = ++d->Generation;
    auto mailbox = std::make_shared<BlockMailbox>();
    auto sink = [this, generation, mailbox](const QByteArray& Block) {
        // Runs in the worker thread: only the queued call and the mailbox touch this object. The
        // block is counted once it is in the queue, so a wait that it ends finds it there.
        QMetaObject::invokeMethod(
            this,
            [this, generation, mailbox, Block] {
                mailbox->Taken();
                if (generation != d->Generation || !d->Open) return;
                if (OnReceiveData) OnReceiveData(this, Block.constData(), quint16(Block.size()));
            },
            Qt::QueuedConnection);
        mailbox->Posted();
    };
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("TComm COM%1").arg(d->Port));
    auto worker =
        std::make_unique<TCommWorker>(d->Settings, sink, [mailbox] { mailbox->BytesCame(); });
    worker->moveToThread(thread.get());
    // Queued behind the blocks the worker handed over before it, and counted as they are, so that
    // a wait for a block ends for it too. Runs in the worker thread.
    connect(
        worker.get(), &TCommWorker::DeviceLost, worker.get(),
        [this, generation, mailbox] {
            QMetaObject::invokeMethod(
                this,
                [this, generation, mailbox] {
                    mailbox->Taken();
                    if (generation != d->Generation || !d->Open) return;
                    if (OnPortLost) OnPortLost(this);
                },
                Qt::QueuedConnection);
            mailbox->Posted();
        },
        Qt::DirectConnection);
    thread->start();
    if (!thread->isRunning()) {
        d->PortOpenError = QString::fromLatin1(NO_READ_THREAD);
        d->LastOpenFailure = QStringLiteral("The reader for %1 could not be started.").arg(device);
        return;
    }

    TOpenResult result;
    TCommWorker* w = worker.get();
    QMetaObject::invokeMethod(
        w, [w, &result, device] { result = w->Open(device); }, Qt::BlockingQueuedConnection);
    d->Thread = std::move(thread);
    d->Worker = std::move(worker);
    if (result.Outcome == TOpenOutcome::Opened) {
        d->Open = true;
        d->Mailbox = std::move(mailbox);
        d->LastOpenFailure.clear();
        return;
    }

    d->EndWorker();
    d->LastOpenFailure = result.Failure;
    switch (result.Outcome) {
        case TOpenOutcome::NotSerial:
            d->PortOpenError = QString::fromLatin1(NOT_A_COMM_HANDLE);
            return;
        case TOpenOutcome::EventFailed:
            d->PortOpenError = QString::fromLatin1(NO_EVENT);
            return;
        case TOpenOutcome::BufferFailed:
            throw ECommsError(ERROR_BUFFER);
        default:
            throw ECommsError(ERROR_OPENING);
    }
}

void TComm::StopComm() {
    ++d->Generation;
    d->Open = false;
    d->Mailbox.reset();
    d->EndWorker();
}

bool TComm::PortOpen() const { return d->Open; }

void TComm::SetPortOpen(bool Open) {
    if (Open)
        StartComm();
    else
        StopComm();
}

QString TComm::PortOpenError() const { return d->PortOpenError; }

QString TComm::DeviceName() const { return d->Device.isEmpty() ? PortDevice(d->Port) : d->Device; }

QString TComm::LastOpenFailure() const { return d->LastOpenFailure; }

void TComm::Output(const QByteArray& Bytes) {
    if (!d->Open || Bytes.isEmpty() || !d->Worker) return;
    TCommWorker* worker = d->Worker.get();
    QMetaObject::invokeMethod(
        worker, [worker, Bytes] { worker->Write(Bytes); }, Qt::QueuedConnection);
}

bool TComm::WaitForBlock(int Milliseconds) {
    if (Milliseconds <= 0) return d->Mailbox && d->Mailbox->WaitFor(0);
    if (!d->Mailbox) {
        QThread::msleep(static_cast<unsigned long>(Milliseconds));
        return false;
    }
    return d->Mailbox->WaitFor(Milliseconds);
}

qint64 TComm::QuietMs() const {
    return d->Mailbox ? d->Mailbox->QuietMs() : std::numeric_limits<qint64>::max();
}

void TComm::WaitUntilReady(int) {}
