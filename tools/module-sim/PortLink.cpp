/*
 * Publishes a device under a COM name as a symbolic link and takes it back. Make records the path
 * and the target once the link is in place; Remove, which the destructor also calls, works from
 * that record and does nothing without one.
 */
#include "PortLink.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PortMap.h"

namespace {
QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }
}  // namespace

TPortLink::~TPortLink() { Remove(); }

bool TPortLink::Make(int Port, const QString& Device, QString& Error) {
    const QString Dir = PortsDirectory();
    if (!QDir().mkpath(Dir)) {
        Error = QStringLiteral("cannot make the ports directory %1").arg(Dir);
        return false;
    }
    const QString Path = Dir + QStringLiteral("/COM%1").arg(Port);
    const QFileInfo Existing(Path);
    // exists() follows links, so a link whose device has gone is found by isSymLink() alone.
    if (Existing.exists() || Existing.isSymLink()) {
        if (!Existing.isSymLink()) {
            Error = QStringLiteral("%1 exists and is not a link; left as it is").arg(Path);
            return false;
        }
    }
    // A link made under a temporary name and renamed over the old one replaces it in one step.
    const QByteArray Temporary = QFile::encodeName(Path + QStringLiteral(".%1.tmp").arg(getpid()));
    if (symlink(QFile::encodeName(Device).constData(), Temporary.constData()) != 0) {
        Error = QStringLiteral("cannot make %1: %2").arg(Path, SystemError());
        return false;
    }
    if (rename(Temporary.constData(), QFile::encodeName(Path).constData()) != 0) {
        // The error text is taken before unlink, which may change errno.
        Error = QStringLiteral("cannot make %1: %2").arg(Path, SystemError());
        unlink(Temporary.constData());
        return false;
    }
    FPath = Path;
    FDevice = Device;
    return true;
}

void TPortLink::Remove() {
    if (FPath.isEmpty()) return;
    const QByteArray Path = QFile::encodeName(FPath);
    char Target[4096];
    const ssize_t Length = readlink(Path.constData(), Target, sizeof Target);
    // readlink does not terminate the text, so Length bounds it. A link with another target
    // belongs to someone else by now and stays.
    if (Length >= 0 && QByteArray(Target, Length) == QFile::encodeName(FDevice)) {
        if (unlink(Path.constData()) != 0)
            std::fprintf(stderr, "pelliwend-sim: cannot remove %s: %s\n", Path.constData(),
                         std::strerror(errno));
    }
    FPath.clear();
}
