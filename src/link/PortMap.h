// Which device a port number (COM1 = 1) opens.
// Windows: \\.\COMn. Elsewhere: the entry COMn of the ports directory when it exists (normally a
// symbolic link to the device), otherwise on Linux a fixed table: COM1..COM10 are /dev/ttyUSB0..9,
// COM11..COM20 /dev/ttyACM0..9, COM21..COM30 /dev/ttyS0..9. Empty when the number names no device.
#pragma once

#include <QString>

// $XDG_CONFIG_HOME/pelliwend/ports, or ~/.config/pelliwend/ports when XDG_CONFIG_HOME is unset or
// empty.
QString PortsDirectory();

QString PortDevice(int Port);
QString PortDevice(int Port, const QString& PortsDir);

// Whether Device is there now: the file elsewhere; on Windows a device name the system knows
// (\\.\COM3 is no file).
bool DeviceExists(const QString& Device);
