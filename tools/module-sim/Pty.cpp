/*
 * Opens a pseudo-terminal pair, sets up the slave side and reports or flushes what waits there
 * unread. A step that fails in Open goes through Fail, which leaves both descriptors at -1. Open
 * overwrites the descriptors, so a pair that is still open needs Close first, and the slave path
 * must be read again afterwards.
 */
#include "Pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

TPty::~TPty() { Close(); }

bool TPty::Fail(const char* What) {
    // The message is built before Close, whose own calls may change errno.
    FError = QStringLiteral("%1: %2").arg(QLatin1String(What),
                                          QString::fromLocal8Bit(std::strerror(errno)));
    Close();
    return false;
}

bool TPty::Open() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0) return Fail("posix_openpt");
    if (grantpt(FMaster) != 0) return Fail("grantpt");
    if (unlockpt(FMaster) != 0) return Fail("unlockpt");
    const char* Name = ptsname(FMaster);
    if (!Name) return Fail("ptsname");
    FSlavePath = QString::fromLocal8Bit(Name);

    FSlaveKeeper = open(Name, O_RDWR | O_NOCTTY);
    if (FSlaveKeeper < 0) return Fail("open slave");
    termios Settings{};
    if (tcgetattr(FSlaveKeeper, &Settings) != 0) return Fail("tcgetattr");
    // Without raw mode the terminal would echo the module's replies back to the master, where they
    // would be read as requests, and could translate CR and LF.
    cfmakeraw(&Settings);
    Settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&Settings, B9600);
    cfsetospeed(&Settings, B9600);
    if (tcsetattr(FSlaveKeeper, TCSANOW, &Settings) != 0) return Fail("tcsetattr");

    // Writes must never block the simulator: a line nobody reads loses its bytes.
    const int Flags = fcntl(FMaster, F_GETFL);
    if (Flags < 0 || fcntl(FMaster, F_SETFL, Flags | O_NONBLOCK) != 0) return Fail("fcntl");
    return true;
}

int TPty::Unread() const {
    int Count = 0;
    if (FSlaveKeeper < 0 || ioctl(FSlaveKeeper, TIOCINQ, &Count) != 0) return 0;
    return Count;
}

void TPty::DropUnread() {
    // On the slave, the input queue holds what the master wrote; requests on their way to the
    // master are not touched.
    if (FSlaveKeeper >= 0) tcflush(FSlaveKeeper, TCIFLUSH);
}

void TPty::Close() {
    if (FSlaveKeeper >= 0) close(FSlaveKeeper);
    if (FMaster >= 0) close(FMaster);
    FSlaveKeeper = -1;
    FMaster = -1;
}
