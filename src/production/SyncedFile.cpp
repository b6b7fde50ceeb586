#include "SyncedFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

QString SystemReason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

#ifdef Q_OS_WIN
int OpenAppend(const QString& Path) {
    return ::_wopen(reinterpret_cast<const wchar_t*>(Path.utf16()),
                    _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int OpenNew(const QString& Path) {
    return ::_wopen(reinterpret_cast<const wchar_t*>(Path.utf16()),
                    _O_WRONLY | _O_TRUNC | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long WriteSome(int Fd, const char* Data, long long Size) {
    return ::_write(Fd, Data, unsigned(Size));
}
int Sync(int Fd) { return ::_commit(Fd); }
int Cut(int Fd, qint64 Length) { return ::_chsize_s(Fd, Length) == 0 ? 0 : -1; }
int CloseFd(int Fd) { return ::_close(Fd); }
bool IsRegularFd(int Fd) {
    struct _stat64 Info {};
    return ::_fstat64(Fd, &Info) == 0 && (Info.st_mode & _S_IFREG) != 0;
}
qint64 SizeOf(int Fd) {
    struct _stat64 Info {};
    return ::_fstat64(Fd, &Info) == 0 ? Info.st_size : -1;
}
bool SyncUnsupported(int) { return false; }
#else
int OpenAppend(const QString& Path) {
    return ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  0666);
}
int OpenNew(const QString& Path) {
    return ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC,
                  0666);
}
long long WriteSome(int Fd, const char* Data, long long Size) {
    return ::write(Fd, Data, std::size_t(Size));
}
int Sync(int Fd) { return ::fsync(Fd); }
int Cut(int Fd, qint64 Length) { return ::ftruncate(Fd, off_t(Length)); }
int CloseFd(int Fd) { return ::close(Fd); }
bool IsRegularFd(int Fd) {
    struct stat Info {};
    return ::fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode);
}
qint64 SizeOf(int Fd) {
    struct stat Info {};
    return ::fstat(Fd, &Info) == 0 ? qint64(Info.st_size) : -1;
}
// A terminal, a pipe or /dev/null cannot be synced, and need not be.
bool SyncUnsupported(int Error) { return Error == EINVAL || Error == ENOTSUP || Error == EROFS; }
#endif

bool WriteAll(int Fd, const QByteArray& Bytes) {
    const char* Data = Bytes.constData();
    long long Left = Bytes.size();
    while (Left > 0) {
        const long long Written = WriteSome(Fd, Data, Left);
        if (Written < 0 && errno == EINTR) continue;
        if (Written <= 0) {
            if (Written == 0) errno = ENOSPC;
            return false;
        }
        Data += Written;
        Left -= Written;
    }
    return true;
}

}  // namespace

TSyncedFile::~TSyncedFile() { Close(); }

bool TSyncedFile::Fail() {
    FError = SystemReason(errno);
    return false;
}

bool TSyncedFile::Open(const QString& Path) {
    Close();
    FFd = OpenAppend(Path);
    if (FFd < 0) return Fail();
    FRegular = IsRegularFd(FFd);
    return true;
}

void TSyncedFile::Close() {
    if (FFd >= 0) CloseFd(FFd);
    FFd = -1;
    FRegular = false;
}

qint64 TSyncedFile::Size() const { return FRegular ? SizeOf(FFd) : 0; }

bool TSyncedFile::Append(const QByteArray& Bytes) {
    const qint64 Before = Size();
    if (!WriteAll(FFd, Bytes)) {
        const int Error = errno;
        if (FRegular) Cut(FFd, Before);  // no half row stays behind
        errno = Error;
        return Fail();
    }
    if (Sync(FFd) != 0 && !SyncUnsupported(errno)) {
        const int Error = errno;
        if (FRegular) Cut(FFd, Before);
        errno = Error;
        return Fail();
    }
    return true;
}

bool TSyncedFile::Truncate(qint64 Length) {
    if (Cut(FFd, Length) != 0 || Sync(FFd) != 0) return Fail();
    return true;
}

bool TSyncedFile::Replace(const QString& Path, const QByteArray& Bytes, QString& Error) {
    const QString Temporary = Path + QStringLiteral(".tmp");
    const int Fd = OpenNew(Temporary);
    if (Fd < 0) {
        Error = SystemReason(errno);
        return false;
    }
    const bool Written = WriteAll(Fd, Bytes) && Sync(Fd) == 0;
    const int WriteError = errno;
    CloseFd(Fd);
    if (!Written) {
        Error = SystemReason(WriteError);
        QFile::remove(Temporary);
        return false;
    }
#ifdef Q_OS_WIN
    QFile::remove(Path);  // Windows renames over no file
    if (!QFile::rename(Temporary, Path)) {
        Error = QStringLiteral("cannot rename %1").arg(Temporary);
        return false;
    }
#else
    if (::rename(QFile::encodeName(Temporary).constData(), QFile::encodeName(Path).constData()) !=
        0) {
        Error = SystemReason(errno);
        QFile::remove(Temporary);
        return false;
    }
#endif
    return true;
}
