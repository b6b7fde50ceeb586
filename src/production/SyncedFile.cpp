/*
 * Keeps a file on disk in whole pieces, over a small layer of system calls that has one form for
 * Windows and one for POSIX. Both forms report failure through errno, which Fail() turns into
 * words, so errno has to survive any clean-up done in between. An open file goes through Open,
 * then Lock, then Append or Truncate on the one descriptor in FFd. Replace and Remove are static,
 * work on a path and touch no open file's state.
 */
#include "SyncedFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

QString SystemReason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

// Counted for the whole process rather than per file, and atomic because files may be written from
// several threads at once.
std::atomic<int> FileSyncs{0};
std::atomic<int> FolderSyncs{0};
std::atomic<int> TemporaryNames{0};

#ifdef Q_OS_WIN
// Without _O_BINARY each line feed would be written as two bytes, and the length on disk would
// differ from the bytes handed in.
int OpenAppend(const QString& Path) {
    return ::_wopen(reinterpret_cast<const wchar_t*>(Path.utf16()),
                    _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
// The truncation empties a leftover of the same name, which is possible because process ids are
// used again.
int OpenNew(const QString& Path) {
    return ::_wopen(reinterpret_cast<const wchar_t*>(Path.utf16()),
                    _O_WRONLY | _O_TRUNC | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long WriteSome(int Fd, const char* Data, long long Size) {
    return ::_write(Fd, Data, unsigned(Size));
}
int Sync(int Fd) {
    ++FileSyncs;
    return ::_commit(Fd);
}
// A folder's entries are written through by the rename (MOVEFILE_WRITE_THROUGH); NTFS has no
// sync of a folder of its own.
bool SyncFolder(const QString&) {
    ++FolderSyncs;
    return true;
}
bool LockFd(int Fd, bool& HeldElsewhere) {
    OVERLAPPED Whole{};
    const HANDLE Handle = reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
    if (::LockFileEx(Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &Whole))
        return true;
    HeldElsewhere = ::GetLastError() == ERROR_LOCK_VIOLATION;
    // LockFileEx does not report through errno, yet Lock() words its failure from there, so a
    // matching code is set by hand.
    errno = HeldElsewhere ? EWOULDBLOCK : EIO;
    return false;
}
// _chsize_s returns an error code rather than -1, so its result is brought to the form ftruncate
// has.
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
// Past a file size limit a write fails (EFBIG) and is told, where the signal would end the
// program in the middle of a row. Set once, before the first file is opened.
void IgnoreFileSizeSignal() {
    static const bool Ignored = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    Q_UNUSED(Ignored);
}
int OpenAppend(const QString& Path) {
    IgnoreFileSizeSignal();
    return ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  0666);
}
int OpenNew(const QString& Path) {
    IgnoreFileSizeSignal();
    return ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC,
                  0666);
}
long long WriteSome(int Fd, const char* Data, long long Size) {
    return ::write(Fd, Data, std::size_t(Size));
}
int Sync(int Fd) {
    ++FileSyncs;
    return ::fsync(Fd);
}
bool SyncFolder(const QString& Path) {
    ++FolderSyncs;
    // What is synced is the folder that holds Path, not Path itself: a new, renamed or removed
    // name is an entry of that folder.
    const int Fd = ::open(QFile::encodeName(QFileInfo(Path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return false;
    const int Synced = ::fsync(Fd);
    // close() may change errno, so the sync's own error is kept for the test below and for the
    // caller.
    const int Error = errno;
    ::close(Fd);
    errno = Error;
    // A file system that cannot sync a folder counts as synced; otherwise no file could be created
    // or replaced there.
    return Synced == 0 || Error == EINVAL || Error == ENOTSUP || Error == EROFS;
}
bool LockFd(int Fd, bool& HeldElsewhere) {
    while (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        // A signal that cuts the call short says nothing about the lock, so it is asked for again.
        if (errno == EINTR) continue;
        HeldElsewhere = errno == EWOULDBLOCK;
        return false;
    }
    return true;
}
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

// The system may take only part of what it is offered: if it takes 60 of 100 bytes, the next turn
// offers the 40 that start at Data + 60. On failure some bytes may already be in the file, and
// taking them out is the caller's work.
bool WriteAll(int Fd, const QByteArray& Bytes) {
    const char* Data = Bytes.constData();
    long long Left = Bytes.size();
    while (Left > 0) {
        const long long Written = WriteSome(Fd, Data, Left);
        if (Written < 0 && errno == EINTR) continue;
        if (Written <= 0) {
            // A write that takes nothing sets no error, so one is given here for the caller to
            // word.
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

// Has to be called before anything else can change errno. Returns false so that callers can return
// its result directly.
bool TSyncedFile::Fail() {
    FError = SystemReason(errno);
    return false;
}

bool TSyncedFile::Open(const QString& Path) {
    Close();
    // Asked before the open, which creates a missing file and would make the answer true in each
    // case.
    const bool Existed = QFileInfo::exists(Path);
    FFd = OpenAppend(Path);
    if (FFd < 0) return Fail();
    FRegular = IsRegularFd(FFd);
    if (FRegular && !Existed && !SyncFolder(Path)) return Fail();
    return true;
}

bool TSyncedFile::Lock() {
    FHeldElsewhere = false;
    if (!FRegular) return true;  // a device or a pipe: nothing to keep apart
    if (LockFd(FFd, FHeldElsewhere)) return true;
    return Fail();
}

TSyncedFile::TSyncs TSyncedFile::Syncs() {
    TSyncs S;
    S.Files = FileSyncs;
    S.Folders = FolderSyncs;
    return S;
}

bool TSyncedFile::Remove(const QString& Path, QString& Error) {
    QFile File(Path);
    if (!File.remove()) {
        Error = File.errorString();
        return false;
    }
    if (!SyncFolder(Path)) {
        Error = SystemReason(errno);
        return false;
    }
    return true;
}

void TSyncedFile::Close() {
    if (FFd >= 0) CloseFd(FFd);
    FFd = -1;
    FRegular = false;
}

qint64 TSyncedFile::Size() const { return FRegular ? SizeOf(FFd) : 0; }

bool TSyncedFile::IsAt(const QString& Path) const {
#ifdef Q_OS_WIN
    // A file open here cannot be replaced: it is opened without sharing its deletion.
    Q_UNUSED(Path);
    return true;
#else
    if (!FRegular) return true;
    struct stat Open {
    }, Named{};
    // When the open file itself cannot be examined, nothing shows that it was replaced, so it
    // counts as still in place. A name that cannot be looked up, below, counts as replaced.
    if (::fstat(FFd, &Open) != 0) return true;
    if (::stat(QFile::encodeName(Path).constData(), &Named) != 0) return false;
    return Open.st_dev == Named.st_dev && Open.st_ino == Named.st_ino;
#endif
}

// The length before the write is the point to go back to: with 500 bytes in the file and 30 of an
// 80 byte row written when the disk fills, the cut restores 500. Bytes appended by another writer
// in between would be cut as well, so the file must be held by one writer, which Lock() is for.
bool TSyncedFile::Append(const QByteArray& Bytes) {
    const qint64 Before = Size();
    if (!WriteAll(FFd, Bytes)) {
        const int Error = errno;
        if (FRegular) Cut(FFd, Before);  // no half row stays behind
        errno = Error;
        return Fail();
    }
    if (Sync(FFd) != 0 && !SyncUnsupported(errno)) {
        // The row is whole in the file here but not known to be on disk. It is cut out because the
        // caller is told that it failed and may write it again. The cut can change errno, so the
        // sync's error is put back after it.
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

// The temporary file lies in the same folder as Path, since a rename cannot cross file systems.
// Path keeps its old content until the rename, and a failure up to then removes the temporary
// file.
bool TSyncedFile::Replace(const QString& Path, const QByteArray& Bytes, QString& Error) {
    // A name of this process's own: another writer beside the same path never shares it.
    const QString Temporary = QStringLiteral("%1.%2-%3.tmp")
                                  .arg(Path)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++TemporaryNames);
    const int Fd = OpenNew(Temporary);
    if (Fd < 0) {
        Error = SystemReason(errno);
        return false;
    }
    // The sync has to come before the rename: otherwise a power cut could leave Path naming a file
    // whose content had not reached the disk.
    const bool Written = WriteAll(Fd, Bytes) && Sync(Fd) == 0;
    const int WriteError = errno;
    CloseFd(Fd);
    if (!Written) {
        Error = SystemReason(WriteError);
        QFile::remove(Temporary);
        return false;
    }
#ifdef Q_OS_WIN
    // In one step, never by removing the old one first: a cut then leaves one or the other.
    if (!::MoveFileExW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(Temporary).utf16()),
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(Path).utf16()),
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Error = QStringLiteral("cannot put %1 in the place of %2 (system error %3)")
                    .arg(Temporary, Path)
                    .arg(::GetLastError());
        QFile::remove(Temporary);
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
    if (!SyncFolder(Path)) {
        // The new content already stands at Path here, so this failure does not mean that the old
        // content is still there.
        Error = SystemReason(errno);
        return false;
    }
    return true;
}
