/*
 * Drives a pseudo-terminal from its master end, while the code under test opens SlavePath() as its
 * terminal. The constructor makes the master non-blocking, so Write and Read do their waiting in
 * WaitFor. When setup fails FMaster is -1, which the I/O methods check first.
 */
#include "PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr int SILENCE_MS = 50;

// Hang-up or error alone also makes poll() return a positive count, hence the revents test. An
// interrupted poll restarts with the full timeout.
bool WaitFor(int Fd, short Events, int Milliseconds) {
    pollfd p{Fd, Events, 0};
    int r;
    do {
        r = ::poll(&p, 1, Milliseconds);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & Events);
}

}  // namespace

PtyPair::PtyPair() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0) return;
    const char* name = nullptr;
    if (::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0 || !(name = ::ptsname(FMaster))) {
        CloseMaster();
        return;
    }
    FSlavePath = QString::fromLocal8Bit(name);
    // Keeping the slave open on our side means the master never reads EIO when the code under test
    // closes its end, and the raw settings below survive between its opens.
    FSlaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (FSlaveKeeper < 0 || ::tcgetattr(FSlaveKeeper, &t) != 0) {
        CloseMaster();
        return;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(FSlaveKeeper, TCSANOW, &t);
    ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() { CloseMaster(); }

bool PtyPair::SetWindowSize(int Columns, int Rows) {
    winsize Size{};
    Size.ws_col = static_cast<unsigned short>(Columns);
    Size.ws_row = static_cast<unsigned short>(Rows);
    return FMaster >= 0 && ::ioctl(FMaster, TIOCSWINSZ, &Size) == 0;
}

bool PtyPair::IsValid() const { return FMaster >= 0 && FSlaveKeeper >= 0; }

QString PtyPair::SlavePath() const { return FSlavePath; }

bool PtyPair::Write(const QByteArray& Bytes) {
    if (FMaster < 0) return false;
    qsizetype done = 0;
    while (done < Bytes.size()) {
        // A write may be partial: if 600 of 1000 bytes are taken, the next pass offers the
        // remaining 400.
        const ssize_t n = ::write(FMaster, Bytes.constData() + done, size_t(Bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // The buffer is full until the slave side reads. On failure, earlier bytes may already
            // have been delivered.
            if (!WaitFor(FMaster, POLLOUT, 5000)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Milliseconds limits the wait for the first bytes; after that a gap of SILENCE_MS ends the read.
// With Read(1000) and bytes at 200 and 230 ms, both are returned at about 280 ms.
QByteArray PtyPair::Read(int Milliseconds) {
    QByteArray got;
    if (FMaster < 0) return got;
    int wait = Milliseconds;
    while (WaitFor(FMaster, POLLIN, wait)) {
        char buffer[512];
        const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, n);
        } else if (!(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            break;  // EIO: nobody holds the slave side
        }
        if (!got.isEmpty()) wait = SILENCE_MS;
    }
    return got;
}

// A zero timeout makes this a check that neither blocks nor consumes bytes.
bool PtyPair::HasInput() const { return FMaster >= 0 && WaitFor(FMaster, POLLIN, 0); }

void PtyPair::CloseMaster() {
    if (FSlaveKeeper >= 0) ::close(FSlaveKeeper);
    if (FMaster >= 0) ::close(FMaster);
    // Resetting both lets the destructor repeat this call after a failed setup without closing a
    // reused descriptor number.
    FSlaveKeeper = -1;
    FMaster = -1;
}
