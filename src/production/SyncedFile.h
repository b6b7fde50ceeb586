// A file that takes whole pieces only: each append is written and synced to disk, or, when the
// system refuses part of it (a full disk), cut back to where it stood, so that the file never ends
// in half a piece. Failures carry the system's own reason ("No space left on device").
#pragma once

#include <QByteArray>
#include <QString>

class TSyncedFile {
public:
    TSyncedFile() = default;
    ~TSyncedFile();
    TSyncedFile(const TSyncedFile&) = delete;
    TSyncedFile& operator=(const TSyncedFile&) = delete;

    // Opens for appending, creating it when missing (and then syncing its folder, so that the
    // new name is on disk as well as what is written to it).
    bool Open(const QString& Path);
    // Takes the file for this process alone (flock; LockFileEx on Windows) while it is open.
    // False at once when another holds it (HeldElsewhere() then tells so) or it cannot be locked.
    bool Lock();
    bool HeldElsewhere() const { return FHeldElsewhere; }
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    // A plain file on disk, not a device or a pipe: only such a file can be read back and cut.
    bool IsRegular() const { return FRegular; }
    qint64 Size() const;
    // Path still names this open file: another program saving over it (a new file renamed into
    // its place, as editors and spreadsheets save) leaves the open file nameless.
    bool IsAt(const QString& Path) const;

    bool Append(const QByteArray& Bytes);
    // Cuts the file to Length bytes (a torn end taken out).
    bool Truncate(qint64 Length);

    QString Error() const { return FError; }

    // Writes Bytes as the whole new content of Path: a temporary file of a name no other writer
    // uses, synced, put in Path's place in one step, and the folder synced.
    static bool Replace(const QString& Path, const QByteArray& Bytes, QString& Error);
    // Removes Path and syncs its folder.
    static bool Remove(const QString& Path, QString& Error);

    // How many syncs of files and of folders this process has asked for: a test watches them.
    struct TSyncs {
        int Files = 0;
        int Folders = 0;
    };
    static TSyncs Syncs();

private:
    bool Fail();

    int FFd = -1;
    bool FRegular = false;
    bool FHeldElsewhere = false;
    QString FError;
};
