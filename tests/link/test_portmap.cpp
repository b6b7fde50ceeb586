/*
 * Checks how a COM port number is turned into a device path, and how a Windows hardware id is
 * reduced to a USB vendor and product pair. The port tests build a temporary ports directory, fill
 * it with links or leave it empty, and compare the path that comes back with the entry or the
 * fixed table. Tests that depend on the environment change it through a scoped guard, so the
 * user's own configuration neither decides the result nor stays altered afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PortDescriptions.h"
#include "PortMap.h"

namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    // A null Value unsets the variable, while a pointer to an empty array sets it to empty; the
    // tests need both cases. The old state is read in the initializers, before the body overwrites
    // it.
    ScopedEnv(const char* Name, const QByteArray* Value)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FPrevious(qgetenv(Name)) {
        if (Value)
            qputenv(Name, *Value);
        else
            qunsetenv(Name);
    }
    ~ScopedEnv() {
        if (FHad)
            qputenv(FName, FPrevious);
        else
            qunsetenv(FName);
    }
    // A copy would restore the variable a second time, possibly after a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* FName;
    // qgetenv gives an empty array for an unset variable as well as an empty one, so this flag
    // tells them apart on restoring.
    bool FHad;
    QByteArray FPrevious;
};

TEST(PortMap, EntryInThePortsDirectoryWinsAndOtherwiseTheTableApplies) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ports = dir.path();
    ASSERT_TRUE(QFile::link("/dev/null", ports + "/COM1"));
    // Port 7 is still expected to give this entry's path: the link itself counts, not whether its
    // target exists.
    ASSERT_TRUE(QFile::link(ports + "/nothing-here", ports + "/COM7"));  // dangling
    ASSERT_TRUE(QFile::link("/dev/null", ports + "/COM255"));
    // This entry exists, yet 256 must give an empty path, which shows that the range limit is
    // applied before the directory counts.
    ASSERT_TRUE(QFile::link("/dev/null", ports + "/COM256"));
    ASSERT_TRUE(QFile::link("/dev/null", ports + "/com4"));  // not the name of a port
    // A leading zero does not name port 5, which therefore falls through to ttyUSB4.
    ASSERT_TRUE(QFile::link("/dev/null", ports + "/COM05"));
    {
        QFile plain(ports + "/COM12");
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }

    // Entries that merely look like a port's name leave the port to the fixed table.
    auto table = [](const char* Device) {
#ifdef Q_OS_LINUX
        return QString::fromLatin1(Device);
#else
        Q_UNUSED(Device);
        return QString();
#endif
    };
    const struct {
        int port;
        QString expected;
    } cases[] = {
        {1, ports + "/COM1"},
        {7, ports + "/COM7"},
        {12, ports + "/COM12"},
        {255, ports + "/COM255"},
        {4, table("/dev/ttyUSB3")},
        {5, table("/dev/ttyUSB4")},
        {0, ""},
        {-1, ""},
        {256, ""},
        {1000, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortDevice(c.port, ports).toStdString(), c.expected.toStdString())
            << "COM" << c.port;
    }
}

#ifdef Q_OS_LINUX
// Each family covers ten ports, numbered from zero: port 20 is ttyACM9 (20 - 11) and port 21
// starts ttyS0. The empty directory leaves the table to decide.
TEST(PortMap, LinuxTableCoversUsbAcmAndBuiltInPortsOnly) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const struct {
        int port;
        const char* expected;
    } cases[] = {
        {1, "/dev/ttyUSB0"},
        {5, "/dev/ttyUSB4"},
        {10, "/dev/ttyUSB9"},
        {11, "/dev/ttyACM0"},
        {20, "/dev/ttyACM9"},
        {21, "/dev/ttyS0"},
        {30, "/dev/ttyS9"},
        {31, ""},
        {100, ""},
        {255, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortDevice(c.port, empty.path()).toStdString(), c.expected) << "COM" << c.port;
    }
}
#endif

TEST(PortMap, PortsDirectoryFollowsXdgConfigHomeElseHome) {
    const QByteArray home = "/home/someone";
    const QByteArray xdg = "/somewhere/config";
    const QByteArray empty = "";
    ScopedEnv homeEnv("HOME", &home);
    {
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", &xdg);
        EXPECT_EQ(PortsDirectory().toStdString(), "/somewhere/config/pelliwend/ports");
    }
    {
        // An empty XDG_CONFIG_HOME must act like an unset one and fall back to HOME.
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", &empty);
        EXPECT_EQ(PortsDirectory().toStdString(), "/home/someone/.config/pelliwend/ports");
    }
    {
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(PortsDirectory().toStdString(), "/home/someone/.config/pelliwend/ports");
    }
}

TEST(PortMap, PortDeviceLooksInTheCurrentPortsDirectory) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString ports = config.path() + "/pelliwend/ports";
    ASSERT_TRUE(QDir().mkpath(ports));
    ASSERT_TRUE(QFile::link("/dev/null", ports + "/COM3"));
    const QByteArray xdg = QFile::encodeName(config.path());
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", &xdg);

    EXPECT_EQ(PortDevice(3).toStdString(), (ports + "/COM3").toStdString());
    EXPECT_EQ(PortDevice(3).toStdString(), PortDevice(3, PortsDirectory()).toStdString());
}

}  // namespace

// Digits come out in lower case, so PID_EA60 gives ea60.
TEST(UsbHardwareId, VendorAndProductFromTheIdsWindowsGivesAPort) {
    struct Case {
        const char* HardwareId;
        const char* UsbId;
    };
    const Case cases[] = {
        {"USB\\VID_0403&PID_6001&REV_0600", "0403:6001"},
        {"FTDIBUS\\COMPORT&VID_0403&PID_6015", "0403:6015"},
        {"USB\\VID_10c4&PID_EA60", "10c4:ea60"},
        {"ACPI\\PNP0501", ""},
        {"USB\\VID_0403&PID_60", ""},     // too short
        {"USB\\XVID_0403&PID_6001", ""},  // part of another word
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsbIdFromHardwareId(c.HardwareId).toStdString(), c.UsbId) << c.HardwareId;
}
