#include "PortMap.h"

QString PortsDirectory() { return {}; }
QString PortDevice(int) { return {}; }
QString PortDevice(int, const QString&) { return {}; }
