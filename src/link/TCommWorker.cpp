// The worker on POSIX systems: QSerialPort on the device, with a lock of our own on it.
#include "TCommWorker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace {

QString DoesNotExist(const QString& Shown) {
    return QStringLiteral("%1 does not exist.").arg(Shown);
}

QString InUse(const QString& Shown) {
    return QStringLiteral("%1 is in use by another program.").arg(Shown);
}

QString AccessDenied(const QString& Shown) {
    QString group = QFileInfo(Shown).group();
    if (group.isEmpty() || group == QLatin1String("root")) group = QStringLiteral("dialout");
    return QStringLiteral(
               "Access to %1 was denied; you may need to join the group that owns serial devices "
               "(%2).")
        .arg(Shown, group);
}

QString CannotOpen(const QString& Shown, const QString& Reason) {
    return QStringLiteral("%1 could not be opened (%2).").arg(Shown, Reason);
}

// The name the user is told about: the real device where there is one, else what the entry names.
QString ShownName(const QString& Device, const QString& Canonical) {
    if (!Canonical.isEmpty()) return Canonical;
    const QFileInfo info(Device);
    return info.isSymLink() ? info.symLinkTarget() : Device;
}

// Opens the device once on our own so that "cannot open" and "opens but is no terminal" can be told
// apart, and holds an exclusive flock on it for the whole session. The lock is what keeps a second
// instance off the device when running as root, where TIOCEXCL does not refuse a second open.
TOpenResult ClaimDevice(const QString& Path, int& LockFd) {
    LockFd = -1;
    const int fd =
        ::open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
                return {TOpenOutcome::Failed, DoesNotExist(Path)};
            case ENXIO:
            case ENODEV:
            case EIO:
                return {TOpenOutcome::Failed, QStringLiteral("No device answers at %1.").arg(Path)};
            case EACCES:
            case EPERM:
            case EROFS:
                return {TOpenOutcome::Failed, AccessDenied(Path)};
            case EBUSY:
                return {TOpenOutcome::Failed, InUse(Path)};
            default:
                return {TOpenOutcome::Failed,
                        CannotOpen(Path, QString::fromLocal8Bit(std::strerror(errno)))};
        }
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return {TOpenOutcome::NotSerial, QStringLiteral("%1 is not a serial port.").arg(Path)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return {TOpenOutcome::Failed, InUse(Path)};
    }
    LockFd = fd;
    return {TOpenOutcome::Opened, {}};
}

bool HungUp(int Fd) {
    if (Fd < 0) return false;
    pollfd p{Fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void CloseFd(int Fd) { ::close(Fd); }
constexpr int MAX_FAILED_READS = 20;

}  // namespace

TCommWorker::TCommWorker(const TCommSettings& Settings, BlockSink Sink,
                         std::function<void()> BytesCame)
    : FSettings(Settings), FSink(std::move(Sink)), FBytesCame(std::move(BytesCame)) {}

TCommWorker::~TCommWorker() {
    // Close() normally ran in the worker thread already; this only catches a worker that never did.
    if (FLockFd >= 0) CloseFd(FLockFd);
}

TOpenResult TCommWorker::Open(const QString& Device) {
    const QString canonical = QFileInfo(Device).canonicalFilePath();
    const QString shown = ShownName(Device, canonical);
    if (canonical.isEmpty()) return {TOpenOutcome::Failed, DoesNotExist(shown)};

    TOpenResult claim = ClaimDevice(canonical, FLockFd);
    if (claim.Outcome != TOpenOutcome::Opened) return claim;

    FPort = new QSerialPort(this);
    FPort->setPortName(canonical);
    if (!FPort->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = FPort->error();
        const QString reason = FPort->errorString();
        ReleaseDevice();
        switch (error) {
            case QSerialPort::DeviceNotFoundError:
                return {TOpenOutcome::Failed, DoesNotExist(shown)};
            case QSerialPort::PermissionError:
                // We could open the device ourselves a moment ago, so what refuses us is the lock
                // file of another program.
                return {TOpenOutcome::Failed, InUse(shown)};
            default:
                return {TOpenOutcome::Failed, CannotOpen(shown, reason)};
        }
    }
    if (!FPort->clear(QSerialPort::AllDirections)) {
        ReleaseDevice();
        return {TOpenOutcome::BufferFailed,
                QStringLiteral("The driver of %1 refused to set up its buffers.").arg(shown)};
    }

    // Line settings as given, without checking that the driver took them; a pseudo-terminal, for
    // one, has no modem lines to drop.
    FPort->setBaudRate(FSettings.BaudRate);
    FPort->setDataBits(QSerialPort::DataBits(FSettings.ByteSize));
    FPort->setParity(QSerialPort::NoParity);
    FPort->setStopBits(FSettings.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    FPort->setFlowControl(QSerialPort::NoFlowControl);
    FPort->setDataTerminalReady(false);
    FPort->setRequestToSend(false);
    FPort->clearError();

    FSilence = new QTimer(this);
    FSilence->setSingleShot(true);
    FSilence->setTimerType(Qt::PreciseTimer);
    FSilence->setInterval(FSettings.ReadIntervalTimeout);
    connect(FSilence, &QTimer::timeout, this, &TCommWorker::SilenceElapsed);
    connect(FPort, &QSerialPort::readyRead, this, &TCommWorker::ReadAvailable);
    connect(FPort, &QSerialPort::errorOccurred, this, &TCommWorker::PortError);
    return {TOpenOutcome::Opened, {}};
}

void TCommWorker::Close() {
    FPending.clear();
    if (FPort && FPort->isOpen()) FPort->clear(QSerialPort::AllDirections);
    ReleaseDevice();
    delete FSilence;
    FSilence = nullptr;
}

void TCommWorker::Write(const QByteArray& Bytes) {
    if (FPort && FPort->isOpen()) FPort->write(Bytes);
}

void TCommWorker::ReadAvailable() {
    if (!FPort) return;
    const QByteArray bytes = FPort->readAll();
    if (bytes.isEmpty()) return;
    FFailedReads = 0;
    TakeBytes(bytes.constData(), bytes.size(), FSettings.ReadIntervalTimeout);
}

void TCommWorker::SilenceElapsed() {
    // A worker thread that was kept from running can see its timer expire before the bytes that
    // arrived in the meantime: they belong to the same burst, so read them first. Reading them
    // restarts the silence.
    if (FPort && FPort->isOpen() && FPort->waitForReadyRead(0) && FSilence->isActive()) return;
    EndBlock();
}

void TCommWorker::PortError(QSerialPort::SerialPortError Error) {
    if (Error == QSerialPort::ReadError) {
        // A hung-up terminal reads as end of file, which the port reports as a read error (with
        // whatever errno was left over). Only a line that has really gone away, or a read that
        // keeps failing, ends reception; a single empty read on a live line does not.
        if (!HungUp(FLockFd) && ++FFailedReads < MAX_FAILED_READS) return;
    } else if (Error != QSerialPort::ResourceError) {
        return;
    }
    // The device has gone (hang-up, unplugged). Let go of it outside the port's own call stack;
    // until then its notifier may fire again, which only lands here once more.
    if (FReleaseQueued) return;
    FReleaseQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FReleaseQueued = false;
            if (!FPort) return;
            FSilence->stop();
            EndBlock();  // what came before the line went away is still a reply
            ReleaseDevice();
            emit DeviceLost();
        },
        Qt::QueuedConnection);
}

void TCommWorker::ReleaseDevice() {
    if (FPort) {
        FPort->disconnect(this);
        if (FPort->isOpen()) FPort->close();
        delete FPort;
        FPort = nullptr;
    }
    if (FLockFd >= 0) {
        CloseFd(FLockFd);
        FLockFd = -1;
    }
    FFailedReads = 0;
}
