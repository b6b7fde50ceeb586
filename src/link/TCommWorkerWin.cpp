// The worker on Windows: the Win32 communications API on \\.\COMn. One overlapped read is always
// pending while the port is held, and at most one overlapped write; their completion events wake
// this thread's event loop through QWinEventNotifier, so the worker needs no thread of its own
// besides the one it lives in. Blocks are framed here, exactly as on other systems: a block ends
// after ReadIntervalTimeout ms without a byte, measured from its last byte, or at InputLen bytes.
// The driver's own interval time-out only hands over each burst soon after its last byte.
#include <windows.h>

#include <QTimer>
#include <QWinEventNotifier>
#include <memory>

#include "TCommWorker.h"
#include "Win32PortText.h"

namespace {

constexpr int MAX_FAILED_READS = 20;
constexpr DWORD QUEUE_SIZE = 4096;  // the driver's input and output queues
// A pending read waits for its first byte without limit and ends this long after the last byte of
// a burst (or when its buffer is full). Windows and Wine both read the interval-only time-outs
// that way, unlike the "return at once" settings with MAXDWORD, which Wine takes otherwise.
constexpr DWORD DRIVER_INTERVAL_MS = 10;
constexpr DWORD CANCEL_WAIT_MS = 2000;
// How often the end of a block waits another DRIVER_INTERVAL_MS for bytes that lie in the driver's
// queue: a queue that never empties cannot hold a block back for long.
constexpr int MAX_QUEUED_WAITS = 20;

// "COM3" for "\\.\COM3": the name the user knows.
QString ShownName(const QString& Device) {
    const QString prefix = QStringLiteral("\\\\.\\");
    return Device.startsWith(prefix) ? Device.mid(prefix.size()) : Device;
}

// Errors of a read that mean the device is gone (an unplugged USB adapter, a closed line).
bool MeansVanished(DWORD Error) {
    switch (Error) {
        case ERROR_OPERATION_ABORTED:
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_GEN_FAILURE:
        case ERROR_INVALID_HANDLE:
        case ERROR_BROKEN_PIPE:
            return true;
        default:
            return false;
    }
}

// One overlapped operation: its OVERLAPPED structure with a manual-reset event, the notifier that
// watches the event, and the buffer the operation works on. None of it may be freed while the
// operation pends.
struct Overlapped {
    OVERLAPPED Ov{};
    QWinEventNotifier Notifier;
    QByteArray Buffer;
    bool Pending = false;

    Overlapped() { Ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() {
        Notifier.setEnabled(false);  // before its event goes
        if (Ov.hEvent) CloseHandle(Ov.hEvent);
    }
    bool Valid() const { return Ov.hEvent != nullptr; }
    void Reset() {
        const HANDLE event = Ov.hEvent;
        Ov = OVERLAPPED{};
        Ov.hEvent = event;
        ResetEvent(event);
    }
};

}  // namespace

struct TCommWorker::Win32Port {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    Overlapped Read;
    Overlapped Write;
};

TCommWorker::TCommWorker(const TCommSettings& Settings, BlockSink Sink,
                         std::function<void()> BytesCame)
    : FSettings(Settings), FSink(std::move(Sink)), FBytesCame(std::move(BytesCame)) {}

TCommWorker::~TCommWorker() {
    // Close() normally ran in the worker thread already; this only catches a worker that never did.
    ReleaseDevice();
}

TOpenResult TCommWorker::Open(const QString& Device) {
    const QString shown = ShownName(Device);
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(Device.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0 /* exclusive */, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {TOpenOutcome::Failed, Win32OpenFailure(shown, GetLastError())};

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(handle) != FILE_TYPE_CHAR || !GetCommState(handle, &dcb)) {
        CloseHandle(handle);
        return {TOpenOutcome::NotSerial, QStringLiteral("%1 is not a serial port.").arg(shown)};
    }
    if (!SetupComm(handle, QUEUE_SIZE, QUEUE_SIZE)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        return {TOpenOutcome::BufferFailed,
                QStringLiteral("The driver of %1 refused to set up its buffers (%2).")
                    .arg(shown, Win32ErrorText(error))};
    }

    FWin = std::make_unique<Win32Port>();
    FWin->Handle = handle;
    if (!FWin->Read.Valid() || !FWin->Write.Valid()) {
        const DWORD error = GetLastError();
        ReleaseDevice();
        return {TOpenOutcome::EventFailed,
                QStringLiteral("%1 opened, but its reads and writes could not be set up (%2).")
                    .arg(shown, Win32ErrorText(error))};
    }
    PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);

    // Time-outs first, then the line, neither checked. No total time-outs, no write time-out.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = DRIVER_INTERVAL_MS;
    SetCommTimeouts(handle, &timeouts);

    dcb.BaudRate = DWORD(FSettings.BaudRate);
    dcb.ByteSize = BYTE(FSettings.ByteSize);
    dcb.Parity = NOPARITY;
    dcb.StopBits = FSettings.StopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    SetCommState(handle, &dcb);

    FSilence = new QTimer(this);
    FSilence->setSingleShot(true);
    FSilence->setTimerType(Qt::PreciseTimer);
    FSilence->setInterval(FSettings.ReadIntervalTimeout);
    connect(FSilence, &QTimer::timeout, this, &TCommWorker::SilenceElapsed);

    FWin->Read.Notifier.setHandle(FWin->Read.Ov.hEvent);
    FWin->Write.Notifier.setHandle(FWin->Write.Ov.hEvent);
    connect(&FWin->Read.Notifier, &QWinEventNotifier::activated, this, &TCommWorker::ReadCompleted);
    connect(&FWin->Write.Notifier, &QWinEventNotifier::activated, this,
            &TCommWorker::WriteCompleted);
    StartRead();
    return {TOpenOutcome::Opened, {}};
}

void TCommWorker::Close() {
    FPending.clear();
    FOutgoing.clear();
    if (FWin)
        PurgeComm(FWin->Handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    ReleaseDevice();
    delete FSilence;
    FSilence = nullptr;
}

void TCommWorker::Write(const QByteArray& Bytes) {
    if (!FWin) return;
    FOutgoing += Bytes;
    if (!FWin->Write.Pending) StartWrite();
}

void TCommWorker::StartRead() {
    Overlapped& read = FWin->Read;
    read.Reset();
    read.Buffer.resize(FSettings.InputLen);
    if (!ReadFile(FWin->Handle, read.Buffer.data(), DWORD(read.Buffer.size()), nullptr, &read.Ov)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            read.Notifier.setEnabled(false);
            if (MeansVanished(error) || ++FFailedReads >= MAX_FAILED_READS) {
                PortVanished();
            } else {
                // Try again from the event loop, not from within this call.
                QTimer::singleShot(10, this, [this] {
                    if (FWin && !FWin->Read.Pending) StartRead();
                });
            }
            return;
        }
    }
    // Done at once or later, the event is set when the read is over: one way for both.
    read.Pending = true;
    read.Notifier.setEnabled(true);
}

void TCommWorker::ReadCompleted() {
    if (!FWin || !FWin->Read.Pending) return;
    Overlapped& read = FWin->Read;
    DWORD count = 0;
    if (!GetOverlappedResult(FWin->Handle, &read.Ov, &count, FALSE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return;  // woken early; the read still pends
        read.Pending = false;
        read.Notifier.setEnabled(false);
        // A read that fails as the line goes down may have taken bytes before: they are the end
        // of a reply.
        if (count > 0 && count <= DWORD(read.Buffer.size()))
            TakeBytes(read.Buffer.constData(), qsizetype(count), FSettings.ReadIntervalTimeout);
        if (MeansVanished(error) || ++FFailedReads >= MAX_FAILED_READS) {
            PortVanished();
            return;
        }
        StartRead();
        return;
    }
    read.Pending = false;
    read.Notifier.setEnabled(false);
    if (count == 0) {
        // A read waits for its first byte, so empty reads in a row are a line with nothing more
        // to give.
        if (++FFailedReads >= MAX_FAILED_READS) {
            PortVanished();
            return;
        }
        StartRead();
        return;
    }

    FFailedReads = 0;
    FQueuedWaits = 0;
    // A read that ended short ended by the driver's interval: its last byte came that long ago,
    // and the silence counts from that byte.
    const bool endedByInterval = count < DWORD(read.Buffer.size());
    const int elapsed = endedByInterval ? int(DRIVER_INTERVAL_MS) : 0;
    TakeBytes(read.Buffer.constData(), qsizetype(count),
              qMax(0, FSettings.ReadIntervalTimeout - elapsed));
    StartRead();
}

void TCommWorker::StartWrite() {
    Overlapped& write = FWin->Write;
    if (FOutgoing.isEmpty()) return;
    write.Reset();
    write.Buffer = FOutgoing;
    FOutgoing.clear();
    if (!WriteFile(FWin->Handle, write.Buffer.constData(), DWORD(write.Buffer.size()), nullptr,
                   &write.Ov) &&
        GetLastError() != ERROR_IO_PENDING) {
        // Nothing can be sent on this handle: what was queued is dropped, as on a closed port.
        write.Buffer.clear();
        return;
    }
    write.Pending = true;
    write.Notifier.setEnabled(true);
}

void TCommWorker::WriteCompleted() {
    if (!FWin || !FWin->Write.Pending) return;
    Overlapped& write = FWin->Write;
    DWORD count = 0;
    if (!GetOverlappedResult(FWin->Handle, &write.Ov, &count, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return;
        count = DWORD(write.Buffer.size());  // failed: drop the piece rather than resend it forever
    }
    write.Pending = false;
    write.Notifier.setEnabled(false);
    // A write that took only part of its bytes goes on with the rest, ahead of what came after.
    if (count < DWORD(write.Buffer.size())) FOutgoing.prepend(write.Buffer.mid(qsizetype(count)));
    write.Buffer.clear();
    StartWrite();
}

void TCommWorker::SilenceElapsed() {
    // A worker thread that was kept from running can see its timer expire before the bytes that
    // arrived in the meantime: they belong to the same burst, so take them first. Taking them
    // restarts the silence.
    if (FWin && FWin->Read.Pending &&
        WaitForSingleObject(FWin->Read.Ov.hEvent, 0) == WAIT_OBJECT_0) {
        ReadCompleted();
        if (FSilence && FSilence->isActive()) return;
    }
    // Bytes still in the driver's queue have arrived too, only the pending read has not been
    // handed them yet (a busy machine, or a driver that fills a read only after a while): the
    // line was not silent, so the block waits for them, for a bounded while.
    if (FWin && FWin->Read.Pending && FQueuedWaits < MAX_QUEUED_WAITS) {
        COMSTAT status{};
        DWORD errors = 0;
        if (ClearCommError(FWin->Handle, &errors, &status) && status.cbInQue > 0) {
            ++FQueuedWaits;
            FSilence->start(int(DRIVER_INTERVAL_MS));
            return;
        }
    }
    EndBlock();
}

void TCommWorker::PortVanished() {
    // The device has gone (unplugged, line closed): what came before is still a reply. The handle
    // is let go of outside the notifier's own signal, since letting go deletes the notifier.
    if (FSilence) FSilence->stop();
    EndBlock();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FWin) return;  // closed meanwhile
            ReleaseDevice();
            emit DeviceLost();
        },
        Qt::QueuedConnection);
}

void TCommWorker::ReleaseDevice() {
    if (!FWin) return;
    std::unique_ptr<Win32Port> port = std::move(FWin);
    FFailedReads = 0;
    port->Read.Notifier.setEnabled(false);
    port->Write.Notifier.setEnabled(false);
    CancelIoEx(port->Handle, nullptr);
    // The driver may still write into a buffer until its operation has ended, so nothing is freed
    // before that. An operation that does not end even after the handle is closed keeps its buffers
    // for good: a small leak instead of memory written after it was freed.
    bool stuck = false;
    for (Overlapped* op : {&port->Read, &port->Write}) {
        if (op->Pending && WaitForSingleObject(op->Ov.hEvent, CANCEL_WAIT_MS) != WAIT_OBJECT_0)
            stuck = true;
    }
    CloseHandle(port->Handle);
    if (stuck) {
        for (Overlapped* op : {&port->Read, &port->Write}) {
            if (op->Pending &&
                WaitForSingleObject(op->Ov.hEvent, CANCEL_WAIT_MS) != WAIT_OBJECT_0) {
                port.release();
                return;
            }
        }
    }
}
