// A serial port with reader and writer of its own. A worker thread owns the QSerialPort; it frames
// incoming bytes into blocks (a block ends after ReadIntervalTimeout ms of silence measured from
// its last byte, or when it reaches InputLen bytes) and hands each block to the thread that created
// the TComm as a queued call, so OnReceiveData runs there the next time that thread processes its
// events. Output queues bytes to the worker and returns at once. WaitForBlock lets that thread
// sleep until a block is on its way instead of polling for it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class ECommsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TComm : public QObject {
    Q_OBJECT

public:
    using ReceiveHandler =
        std::function<void(TComm* Sender, const char* Buffer, quint16 BufferLength)>;

    explicit TComm(QObject* parent = nullptr);
    ~TComm() override;

    // Port number 1..255; 0 is ignored, COM1 at first. Takes effect at the next open.
    int CommPort() const;
    void SetCommPort(int Port);
    // A device path to open instead of the one CommPort names; empty goes back to CommPort.
    void SetDevice(const QString& Device);

    qint32 BaudRate() const;
    void SetBaudRate(qint32 Rate);
    int ByteSize() const;  // data bits, 5..8
    void SetByteSize(int Bits);
    int StopBits() const;  // 1 or 2
    void SetStopBits(int Bits);
    int InputLen() const;  // largest block per read
    void SetInputLen(int Length);
    int ReadIntervalTimeout() const;  // ms of silence that end a block
    void SetReadIntervalTimeout(int Milliseconds);

    ReceiveHandler OnReceiveData;
    // Called in the same thread as OnReceiveData, once, when the device goes away under the open
    // port (hung up, unplugged), after the blocks that came before. The port still reads open
    // until StopComm.
    std::function<void(TComm* Sender)> OnPortLost;

    // Opens the device of CommPort for exclusive read and write. Throws ECommsError with
    // "Error opening serial port" or "Cannot setup comm buffer". A device that opens but is not a
    // serial port, or whose reads and writes cannot get their events, is released again without
    // throwing; PortOpenError then tells why.
    void StartComm();
    // Discards what is not yet delivered or sent, ends the worker, releases the device.
    void StopComm();
    bool PortOpen() const;
    void SetPortOpen(bool Open);
    QString PortOpenError() const;

    // The device that CommPort names, and in words why the last open failed (empty after success).
    QString DeviceName() const;
    QString LastOpenFailure() const;

    // Queues Bytes for sending; nothing happens when the port is closed or Bytes is empty.
    void Output(const QByteArray& Bytes);

    // Waits at most Milliseconds until a port just opened takes requests without losing them.
    // StartComm returns only once the worker holds the device with its settings applied, so this
    // returns at once.
    void WaitUntilReady(int Milliseconds);
    // Waits at most Milliseconds until a block of the open port is waiting in this thread's event
    // queue for OnReceiveData, or the news for OnPortLost that its device has gone; true at once
    // when one already is. While the port is closed nothing can arrive, and the wait lasts the
    // whole time.
    bool WaitForBlock(int Milliseconds);
    // Milliseconds since the last byte came in on the open port, whether or not its block has
    // been handed over yet; the largest value while nothing has come since the open, or while the
    // port is closed.
    qint64 QuietMs() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
