// The COM ports of Windows' device list (the class "Ports (COM & LPT)"): each device's port name
// lies in its device key, its friendly name, maker and hardware ids in its properties.
#include <windows.h>
// initguid.h first, so that devguid.h defines the class GUIDs here
// clang-format off
#include <initguid.h>
#include <devguid.h>
// clang-format on
#include <setupapi.h>

#include <QRegularExpression>
#include <vector>

#include "PortDescriptions.h"

namespace {

// A text property of the device; for a list of texts (the hardware ids), the first.
QString DeviceText(HDEVINFO Devices, SP_DEVINFO_DATA& Device, DWORD Property) {
    std::vector<wchar_t> Text(256);
    DWORD Needed = 0;
    while (!SetupDiGetDeviceRegistryPropertyW(Devices, &Device, Property, nullptr,
                                              reinterpret_cast<BYTE*>(Text.data()),
                                              DWORD(Text.size() * sizeof(wchar_t)), &Needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || Needed / sizeof(wchar_t) <= Text.size())
            return {};
        Text.resize(Needed / sizeof(wchar_t) + 1);
    }
    Text.push_back(L'\0');
    return QString::fromWCharArray(Text.data());
}

// The number of the port, from the PortName value of the device key ("COM3"); 0 for none.
int PortNumber(HDEVINFO Devices, SP_DEVINFO_DATA& Device) {
    const HKEY Key =
        SetupDiOpenDevRegKey(Devices, &Device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (Key == INVALID_HANDLE_VALUE) return 0;
    wchar_t Name[64] = {};
    DWORD Size = sizeof Name - sizeof(wchar_t);
    DWORD Type = 0;
    const bool Read = RegQueryValueExW(Key, L"PortName", nullptr, &Type,
                                       reinterpret_cast<BYTE*>(Name), &Size) == ERROR_SUCCESS &&
                      Type == REG_SZ;
    RegCloseKey(Key);
    if (!Read) return 0;
    static const QRegularExpression Com(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Match = Com.match(QString::fromWCharArray(Name));
    const int Number = Match.hasMatch() ? Match.captured(1).toInt() : 0;
    return Number <= 255 ? Number : 0;
}

}  // namespace

std::map<int, TPortDescription> SystemPortDescriptions() {
    std::map<int, TPortDescription> Found;
    const HDEVINFO Devices =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (Devices == INVALID_HANDLE_VALUE) return Found;
    SP_DEVINFO_DATA Device{};
    Device.cbSize = sizeof Device;
    for (DWORD Index = 0; SetupDiEnumDeviceInfo(Devices, Index, &Device); ++Index) {
        const int Port = PortNumber(Devices, Device);
        if (Port == 0) continue;
        TPortDescription& Description = Found[Port];
        Description.FriendlyName = DeviceText(Devices, Device, SPDRP_FRIENDLYNAME);
        Description.Maker = DeviceText(Devices, Device, SPDRP_MFG);
        Description.UsbId = UsbIdFromHardwareId(DeviceText(Devices, Device, SPDRP_HARDWAREID));
    }
    SetupDiDestroyDeviceInfoList(Devices);
    return Found;
}
