// The part of TComm that lives in its worker thread: it claims the device, owns it (a QSerialPort
// on POSIX systems, the Win32 communications API on Windows), cuts the incoming bytes into blocks
// and writes what TComm queues. Every member function runs in the worker thread; finished blocks
// leave through the sink given at construction, and DeviceLost tells that the device went away
// under the open port.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#ifndef Q_OS_WIN
#include <QSerialPort>
#endif

class QTimer;

struct TCommSettings {
    qint32 BaudRate = 9600;
    int ByteSize = 8;
    int StopBits = 1;
    int InputLen = 128;
    int ReadIntervalTimeout = 100;
};

enum class TOpenOutcome {
    Opened,
    NotSerial,     // the device opened but is no serial port; it has been released again
    Failed,        // the device cannot be opened
    BufferFailed,  // the driver refused to set up its buffers
    EventFailed    // the events of the reads and writes could not be made; the device is released
};

struct TOpenResult {
    TOpenOutcome Outcome = TOpenOutcome::Failed;
    QString Failure;  // for the user, empty when opened
};

class TCommWorker : public QObject {
    Q_OBJECT

public:
    using BlockSink = std::function<void(const QByteArray& Block)>;

    // BytesCame is called as bytes come in, before they join a block.
    TCommWorker(const TCommSettings& Settings, BlockSink Sink, std::function<void()> BytesCame);
    ~TCommWorker() override;

    TOpenResult Open(const QString& Device);
    // Discards what is neither delivered nor sent and releases the device.
    void Close();
    void Write(const QByteArray& Bytes);

signals:
    // The device has gone (hung up, unplugged) and has been released; the blocks received before
    // have left through the sink already.
    void DeviceLost();

private:
    // Adds received bytes to the block in hand: each InputLen bytes leave as a block at once, and
    // what remains ends as a block after SilenceMs of quiet.
    void TakeBytes(const char* Data, qsizetype Count, int SilenceMs);
    void SilenceElapsed();
    void EndBlock();
    void ReleaseDevice();

    const TCommSettings FSettings;
    const BlockSink FSink;
    const std::function<void()> FBytesCame;
    QTimer* FSilence = nullptr;
    QByteArray FPending;
    int FFailedReads = 0;

#ifdef Q_OS_WIN
    struct Win32Port;  // the handle, its overlapped reads and writes and their notifiers
    void StartRead();
    void ReadCompleted();
    void StartWrite();
    void WriteCompleted();
    void PortVanished();

    std::unique_ptr<Win32Port> FWin;
    QByteArray FOutgoing;  // queued bytes; the front of it is being written while a write pends
    int FQueuedWaits = 0;  // times the block in hand has waited for bytes in the driver's queue
#else
    void ReadAvailable();
    void PortError(QSerialPort::SerialPortError Error);

    QSerialPort* FPort = nullptr;
    int FLockFd = -1;  // our own descriptor of the device, holding the lock
    bool FReleaseQueued = false;
#endif
};
