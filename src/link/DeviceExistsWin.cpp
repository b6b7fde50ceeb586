// Whether a device is there on Windows: \\.\NAME names no file, but a device the system lists.
#include <windows.h>

#include <QFileInfo>
#include <iterator>

#include "PortMap.h"

bool DeviceExists(const QString& Device) {
    const QString Prefix = QStringLiteral("\\\\.\\");
    if (!Device.startsWith(Prefix)) return QFileInfo::exists(Device);
    const QString Name = Device.mid(Prefix.size());
    wchar_t Target[1024];
    return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(Name.utf16()), Target,
                           DWORD(std::size(Target))) != 0;
}
