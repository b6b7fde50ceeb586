// The COMn entry of the ports directory (PortsDirectory()) that points at the simulator's device
// while it runs.
#pragma once

#include <QString>

class TPortLink {
public:
    TPortLink() = default;
    ~TPortLink();
    TPortLink(const TPortLink&) = delete;
    TPortLink& operator=(const TPortLink&) = delete;

    // Makes (or replaces a stale) link COM<Port> -> Device, creating the directory if needed.
    // Refuses to replace an entry that is not a symbolic link.
    bool Make(int Port, const QString& Device, QString& Error);
    // Removes the link, unless something else has been put in its place meanwhile.
    void Remove();

private:
    QString FPath;
    QString FDevice;
};
