/*
 * Signals that a port's device may have come or gone, and expands port patterns to the paths that
 * exist now. Folder news and the timer lead to the same signal, which carries no detail, so a
 * receiver has to look for itself.
 */
#include "PortWatch.h"

#include <QDir>
#include <QFileInfo>

TPortWatch::TPortWatch(QObject* Parent) : QObject(Parent), FWatcher(this), FFallback(this) {
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, &TPortWatch::Changed);
    connect(&FFallback, &QTimer::timeout, this, &TPortWatch::Changed);
    FFallback.start(FALLBACK_MS);
}

void TPortWatch::Follow(const QStringList& Paths) {
    QStringList Folders;
    for (const QString& Path : Paths) {
        if (Path.isEmpty()) continue;
        const QFileInfo Entry(Path);
        Folders << Entry.absolutePath();
        if (Entry.isSymLink()) Folders << QFileInfo(Entry.symLinkTarget()).absolutePath();
    }
    // A folder that is not there (udev removes /dev/serial/by-id with the last adapter) is watched
    // through the nearest folder above it that is: its coming back is news too.
    for (QString& Folder : Folders) {
        // With /dev/serial gone, /dev/serial/by-id climbs to /dev. The root is its own parent,
        // which is what ends the loop when no folder is found.
        while (!QFileInfo(Folder).isDir()) {
            const QString Above = QFileInfo(Folder).absolutePath();
            if (Above == Folder) break;
            Folder = Above;
        }
    }
    Folders.removeDuplicates();
    const QStringList Watched = FWatcher.directories();
    for (const QString& Folder : Folders)
        if (!Watched.contains(Folder) && QFileInfo(Folder).isDir()) FWatcher.addPath(Folder);
}

bool IsPortPattern(const QString& Port) {
    return Port.contains(QLatin1Char('*')) || Port.contains(QLatin1Char('?')) ||
           Port.contains(QLatin1Char('['));
}

QStringList ExpandPorts(const QStringList& Patterns) {
    QStringList Ports;
    for (const QString& Pattern : Patterns) {
        if (!IsPortPattern(Pattern)) {
            Ports << Pattern;
            continue;
        }
        // Only the last part of the path works as a pattern; the folder is taken literally.
        // QDir::System is needed because Qt leaves device nodes out of a plain listing.
        const QFileInfo Entry(Pattern);
        const QDir Folder = Entry.dir();
        const QStringList Names = Folder.entryList(
            {Entry.fileName()}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& Name : Names) Ports << Folder.filePath(Name);
    }
    Ports.removeDuplicates();
    return Ports;
}
