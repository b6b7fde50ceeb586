// The port a command talks on: a port name as the window's list has it (COM1, through the same
// port mapping), or a device path. Taken from --port, else from PELLIWEND_PORT.
#pragma once

#include <QString>
#include <optional>

struct TPortChoice {
    int Port = 0;    // 1..255 for a port name, 0 for a device path
    QString Device;  // the device path when Port is 0
    QString Name;    // as given: "COM3", "/dev/ttyUSB0"
};

inline constexpr char PORT_VARIABLE[] = "PELLIWEND_PORT";

// "COM3" (any letter case) or a path; nothing for anything else.
std::optional<TPortChoice> ParsePortChoice(const QString& Text);

// The device a choice opens now: for a port name the mapping is looked up at each call.
QString ChoiceDevice(const TPortChoice& Choice);
// "COM3 (/dev/ttyUSB2)" or the device path.
QString ChoiceDescription(const TPortChoice& Choice);
