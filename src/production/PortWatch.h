// Notices a port's device coming and going as soon as the system shows it: the folders where the
// device (and the port link that leads to it) would appear are watched, and Changed() follows any
// change there. A slow look on a timer stays as the fallback for folders that give no news.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

class TPortWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int FALLBACK_MS = 1000;

    explicit TPortWatch(QObject* Parent = nullptr);
    // Watches the folders of these paths (and of where a link among them leads).
    void Follow(const QStringList& Paths);

signals:
    void Changed();

private:
    QFileSystemWatcher FWatcher;
    QTimer FFallback;
};

// The ports a list names, patterns (* ? [) expanded to the device paths that match now, in order,
// each once.
QStringList ExpandPorts(const QStringList& Patterns);
bool IsPortPattern(const QString& Port);
