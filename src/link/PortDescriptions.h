// What the system's device list says of its COM ports, as Device Manager shows them: on Windows
// from SetupAPI, elsewhere nothing.
#pragma once

#include <QString>
#include <map>

struct TPortDescription {
    QString FriendlyName;  // "USB Serial Port (COM3)"
    QString Maker;         // of the device or its driver
    QString UsbId;         // "0403:6001" for a USB device, else empty
};

// Every COM port of the device list that is present, by its number.
std::map<int, TPortDescription> SystemPortDescriptions();

// "vvvv:pppp" from a hardware id that names a USB vendor and product, such as
// USB\VID_0403&PID_6001&REV_0600 or FTDIBUS\COMPORT&VID_0403&PID_6001; empty otherwise.
QString UsbIdFromHardwareId(const QString& HardwareId);
