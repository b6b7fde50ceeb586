// A station's port: kept open while its device is there, opened again when the device comes back
// or another adapter takes its place (the port's link or device then leads elsewhere, which the
// file system tells at once, where the hang-up may come later).
#pragma once

#include <QString>
#include <memory>

#include "ModuleSession.h"
#include "PortChoice.h"
#include "PortWatch.h"

class TStationPort {
public:
    explicit TStationPort(TPortChoice Port);
    ~TStationPort();

    enum class TReady {
        Open,     // the port is open: the module can be asked
        Missing,  // the device is not there (yet)
        Refused,  // the device is there but would not open (Reason() tells why)
    };
    // Opens the port when it is not open, or when its device was lost or replaced.
    TReady Ready();
    QString Reason() const { return FSession.Failure(); }

    TModuleSession& Session() { return FSession; }
    const TPortWatch& Watch() const { return FWatch; }
    // The device went away, or the port now leads to another device than the one opened.
    bool Gone() const;
    bool EverPresent() const { return FEverPresent; }
    void Close() { FSession.Close(); }

private:
    bool DeviceReplaced() const;

    const TPortChoice FPort;
    TModuleSession FSession;
    TPortWatch FWatch;
    QString FOpenedTarget;  // the device file the open port is on, where there is one
    bool FEverPresent = false;
};
