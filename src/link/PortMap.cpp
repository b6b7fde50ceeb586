#include "PortMap.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace {

constexpr int FIRST_PORT = 1;
constexpr int LAST_PORT = 255;

#ifdef Q_OS_LINUX
// Ten ports each for USB serial adapters, USB modems (CDC ACM) and built-in UARTs.
QString LinuxDefaultDevice(int Port) {
    struct Range {
        int first;
        const char* prefix;
    };
    static const Range ranges[] = {{1, "/dev/ttyUSB"}, {11, "/dev/ttyACM"}, {21, "/dev/ttyS"}};
    for (const Range& r : ranges) {
        if (Port >= r.first && Port < r.first + 10)
            return QString::fromLatin1(r.prefix) + QString::number(Port - r.first);
    }
    return {};
}
#endif

}  // namespace

QString PortsDirectory() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/pelliwend/ports");
}

QString PortDevice(int Port) { return PortDevice(Port, PortsDirectory()); }

QString PortDevice(int Port, const QString& PortsDir) {
    if (Port < FIRST_PORT || Port > LAST_PORT) return {};
    const QString name = QStringLiteral("COM") + QString::number(Port);
#ifdef Q_OS_WIN
    Q_UNUSED(PortsDir);
    return QStringLiteral("\\\\.\\") + name;
#else
    // A dangling link still names the port's device: opening it then fails as a missing device
    // does, instead of silently falling back to the table.
    if (!PortsDir.isEmpty()) {
        const QFileInfo entry(QDir(PortsDir).filePath(name));
        if (entry.exists() || entry.isSymLink()) return entry.filePath();
    }
#ifdef Q_OS_LINUX
    return LinuxDefaultDevice(Port);
#else
    return {};
#endif
#endif
}

#ifndef Q_OS_WIN
bool DeviceExists(const QString& Device) { return QFileInfo::exists(Device); }
#endif
