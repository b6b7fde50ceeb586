/*
 * Checks at each Ready() whether the open session still fits its device, and closes and reopens it
 * when not.
 */
#include "StationPort.h"

#include <QFileInfo>

#include "PortMap.h"

TStationPort::TStationPort(TPortChoice Port) : FPort(Port), FSession(std::move(Port)) {}

TStationPort::~TStationPort() { FSession.Close(); }

bool TStationPort::DeviceReplaced() const {
    // A path that no longer exists gives an empty canonical path, so a vanished device counts as
    // replaced once a target was noted.
    return !FOpenedTarget.isEmpty() &&
           QFileInfo(ChoiceDevice(FPort)).canonicalFilePath() != FOpenedTarget;
}

bool TStationPort::Gone() const {
    return !FSession.IsOpen() || FSession.PortLost() || DeviceReplaced();
}

TStationPort::TReady TStationPort::Ready() {
    const QString Device = ChoiceDevice(FPort);
    FWatch.Follow(
        {Device, FPort.Port > 0 ? PortsDirectory() + QLatin1Char('/') + FPort.Name : QString()});
    if (!Gone()) return TReady::Open;
    FSession.Close();
    if (!DeviceExists(Device)) return TReady::Missing;
    FEverPresent = true;
    FOpenedTarget = QFileInfo(Device).canonicalFilePath();
    return FSession.Open() ? TReady::Open : TReady::Refused;
}
