// The serial component and the request/reply link on a real COM port, with pelliwend-sim at its
// other end (under Wine: the simulator's pseudo-terminal mapped as COM1). Each suite expects the
// simulator started with its own options; tests/wine/run starts one simulator per suite:
//   ComLink            the default simulator, pacing at 9600 baud (ComText and ComPortNames with it)
//   ComLinkSplit       --split 300: every reply in two bursts 300 ms apart
//   ComLinkLongReply   --no-pace --reply 01=<300 bytes>: the read reply far longer than a block
//   ComLinkPulled      --hangup-after 1: the module goes away after its first reply
#include <gtest/gtest.h>
#include <windows.h>
// initguid.h first, so that devguid.h defines the class GUIDs here
// clang-format off
#include <initguid.h>
#include <devguid.h>
// clang-format on
#include <setupapi.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "PortDescriptions.h"
#include "PortMap.h"
#include "TComm.h"
#include "UComm.h"
#include "Win32PortText.h"
#include "protocol.h"

namespace {

constexpr int WAIT_MS = 5000;
const QByteArray IDENTIFY_REPLY = "PW433_SIM1.0\r\n";

struct Received {
    QList<QByteArray> Blocks;
    QList<QThread*> Threads;
    QList<qint64> At;  // ms since Clock started
    QElapsedTimer Clock;

    void Attach(TComm& Comm) {
        Clock.start();
        Comm.OnReceiveData = [this](TComm*, const char* Buffer, quint16 Length) {
            Blocks << QByteArray(Buffer, Length);
            Threads << QThread::currentThread();
            At << Clock.elapsed();
        };
    }
    bool WaitForBlocks(int Count, int Milliseconds = WAIT_MS) {
        return QTest::qWaitFor([&] { return Blocks.size() >= Count; }, Milliseconds);
    }
};

std::string OpenError(TComm& Comm) {
    try {
        Comm.StartComm();
    } catch (const ECommsError& e) {
        return e.what();
    }
    return {};
}

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return ((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

double CpuMsWhileIdle(int Milliseconds) {
    const double before = ProcessCpuMs();
    QTest::qWait(Milliseconds);
    return ProcessCpuMs() - before;
}

class ComPort : public testing::Test {
protected:
    void SetUp() override {
        Comm.SetCommPort(1);
        Got.Attach(Comm);
    }
    void OpenOrFail() {
        ASSERT_EQ(OpenError(Comm), "") << Comm.LastOpenFailure().toStdString();
        ASSERT_TRUE(Comm.PortOpen());
        ASSERT_EQ(Comm.PortOpenError(), "");
    }
    TComm Comm;
    Received Got;
};

using ComLink = ComPort;
using ComLinkSplit = ComPort;
using ComLinkLongReply = ComPort;
using ComLinkPulled = ComPort;

TEST_F(ComLink, RequestRightAfterOpenIsAnsweredAsOneBlockInTheUiThreadAfterTheSilence) {
    EXPECT_EQ(Comm.DeviceName().toStdString(), "\\\\.\\COM1");
    OpenOrFail();
    Got.Clock.restart();
    Comm.Output(CMD_IDENTIFY);

    // The block waits in the event queue until this thread processes events.
    QThread::msleep(400);
    EXPECT_TRUE(Got.Blocks.isEmpty());
    ASSERT_TRUE(Got.WaitForBlocks(1));
    QTest::qWait(300);
    ASSERT_EQ(Got.Blocks.size(), 1);
    EXPECT_EQ(Got.Blocks[0].toStdString(), IDENTIFY_REPLY.toStdString());
    EXPECT_EQ(Got.Threads[0], QThread::currentThread());

    // Framed by its silence: never before 100 ms after the reply's last byte (the request and the
    // 14 bytes of the reply take some 16 ms at 9600 baud), and not a second silence after it
    // either. A busy machine can hold any one block back, so the quickest of a few counts there.
    qint64 quickest = std::numeric_limits<qint64>::max();
    for (int round = 1; round <= 3; ++round) {
        Got.Clock.restart();
        Comm.Output(CMD_IDENTIFY);
        ASSERT_TRUE(Got.WaitForBlocks(1 + round));
        EXPECT_GE(Got.At[round], 110) << "round " << round;
        quickest = std::min(quickest, Got.At[round]);
    }
    EXPECT_LT(quickest, 190);
}

TEST_F(ComLink, LinkIdentifiesReadsWritesAndRestoresTheModule) {
    TKVComm link;
    ASSERT_TRUE(link.Open(1)) << link.OpenFailure().toStdString();
    ASSERT_TRUE(link.IsOpen());

    ASSERT_TRUE(link.SendCommand(CMD_IDENTIFY));
    QString text;
    link.GetReplyText(text);
    EXPECT_EQ(text.toStdString(), "PW433_SIM1.0");

    TModuleParams defaults{};
    GetDefaultParams(defaults);
    TModuleParams block{};
    ASSERT_TRUE(link.SendCommand(CMD_READ));
    link.GetReplyBlock(block);
    EXPECT_TRUE(block == defaults);

    const TModuleParams sample =
        ParamsFromBytes(QByteArray::fromHex("05030506060302030A1B2C3D1234"));
    ASSERT_TRUE(link.SendCommandWithParams(CMD_WRITE, sample));
    text.clear();
    link.GetReplyText(text);
    EXPECT_EQ(text.toStdString(), "OK");
    ASSERT_TRUE(link.SendCommand(CMD_READ));
    link.GetReplyBlock(block);
    EXPECT_TRUE(block == sample);

    ASSERT_TRUE(link.SendCommand(CMD_DEFAULT));
    ASSERT_TRUE(link.SendCommand(CMD_READ));
    link.GetReplyBlock(block);
    EXPECT_TRUE(block == defaults);

    // Closed and opened again, the port works as before.
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    ASSERT_TRUE(link.Open(1));
    EXPECT_TRUE(link.SendCommand(CMD_IDENTIFY));
}

TEST_F(ComLink, MissingPortFailsToOpenAndSaysSo) {
    // A port is a device name of the system, not a file.
    EXPECT_TRUE(DeviceExists(PortDevice(1)));
    EXPECT_FALSE(DeviceExists(PortDevice(9)));
    Comm.SetCommPort(9);
    EXPECT_EQ(OpenError(Comm), "Error opening serial port");
    EXPECT_FALSE(Comm.PortOpen());
    EXPECT_EQ(Comm.LastOpenFailure().toStdString(), "COM9 does not exist.");
    Comm.Output(CMD_IDENTIFY);  // nothing to send on, nothing happens

    Comm.SetCommPort(1);
    OpenOrFail();
    EXPECT_EQ(Comm.LastOpenFailure(), "");
}

TEST_F(ComLink, OpenPortCostsNothingWhileTheLineIsQuietAndClosesAtOnce) {
    OpenOrFail();
    EXPECT_LT(CpuMsWhileIdle(1000), 300.0);
    // Closing cancels the read that waits for the next byte.
    QElapsedTimer stopping;
    stopping.start();
    Comm.StopComm();
    EXPECT_LT(stopping.elapsed(), 500);
}

TEST_F(ComLink, StopCommDropsBlocksNotYetHandedOverAndReopensClean) {
    OpenOrFail();
    Comm.Output(CMD_IDENTIFY);
    QThread::msleep(600);  // framed and queued, but this thread has not processed events
    Comm.StopComm();
    EXPECT_FALSE(Comm.PortOpen());
    QTest::qWait(300);
    EXPECT_TRUE(Got.Blocks.isEmpty());

    OpenOrFail();
    Comm.Output(CMD_IDENTIFY);
    ASSERT_TRUE(Got.WaitForBlocks(1));
    EXPECT_EQ(Got.Blocks[0].toStdString(), IDENTIFY_REPLY.toStdString());
}

TEST_F(ComLink, WritesQueuedBackToBackGoOutInOrder) {
    OpenOrFail();
    // Three requests queued at once: the simulator answers each, in order.
    Comm.Output(CMD_IDENTIFY);
    Comm.Output(CMD_READ);
    Comm.Output(CMD_IDENTIFY);
    const auto all_received = [&] {
        QByteArray all;
        for (const QByteArray& b : Got.Blocks) all += b;
        return all;
    };
    const qsizetype expected = 2 * IDENTIFY_REPLY.size() + 16;
    EXPECT_TRUE(QTest::qWaitFor([&] { return all_received().size() >= expected; }, WAIT_MS));
    QTest::qWait(300);  // and nothing more
    const QByteArray all = all_received();
    EXPECT_TRUE(all.startsWith(IDENTIFY_REPLY)) << all.toHex().toStdString();
    EXPECT_TRUE(all.endsWith(IDENTIFY_REPLY)) << all.toHex().toStdString();
    EXPECT_EQ(all.size(), expected);
}

// Windows lets only one program have a COM port. Wine does not refuse a second opening of the
// device it maps as the port, so there the test can only say that it has nothing to show.
TEST_F(ComLink, SecondProgramOnTheOpenPortIsToldItIsInUse) {
    OpenOrFail();
    QProcess cli;
    cli.start(QCoreApplication::applicationDirPath() + "/pelliwend-cli.exe",
              {"--port", "COM1", "identify"});
    ASSERT_TRUE(cli.waitForFinished(30000)) << "pelliwend-cli.exe beside the suite did not end";
    const QString said = QString::fromLocal8Bit(cli.readAllStandardError());
    if (!said.contains("in use") &&
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "Wine let a second program open COM1";
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(said.contains("COM1 is in use by another program")) << said.toStdString();
    EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
}

TEST(ComText, OpenFailuresInTheUsersWords) {
    struct Case {
        quint32 error;
        const char* text;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "COM4 does not exist."},
        {ERROR_PATH_NOT_FOUND, "COM4 does not exist."},
        {ERROR_SHARING_VIOLATION, "COM4 is in use by another program."},
        {ERROR_ACCESS_DENIED, "COM4 is in use by another program, or access to it was denied."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32OpenFailure("COM4", c.error).toStdString(), c.text) << c.error;

    // Anything else in the system's own words, which end without a doubled full stop.
    const QString other = Win32OpenFailure("COM4", ERROR_GEN_FAILURE);
    EXPECT_TRUE(other.startsWith("COM4 could not be opened (")) << other.toStdString();
    EXPECT_TRUE(other.endsWith(").")) << other.toStdString();
    EXPECT_GT(other.size(), int(sizeof "COM4 could not be opened ().")) << other.toStdString();
}

TEST_F(ComLinkSplit, BurstsFurtherApartThanTheSilenceAreTwoBlocks) {
    OpenOrFail();
    Comm.Output(CMD_IDENTIFY);
    ASSERT_TRUE(Got.WaitForBlocks(2));
    QTest::qWait(300);
    ASSERT_EQ(Got.Blocks.size(), 2);
    EXPECT_EQ((Got.Blocks[0] + Got.Blocks[1]).toStdString(), IDENTIFY_REPLY.toStdString());
    EXPECT_FALSE(Got.Blocks[0].isEmpty());
    EXPECT_FALSE(Got.Blocks[1].isEmpty());

    // With a silence longer than the gap, the two bursts are one block.
    Comm.StopComm();
    Got.Blocks.clear();
    Comm.SetReadIntervalTimeout(600);
    OpenOrFail();
    Comm.Output(CMD_IDENTIFY);
    ASSERT_TRUE(Got.WaitForBlocks(1));
    QTest::qWait(800);
    ASSERT_EQ(Got.Blocks.size(), 1);
    EXPECT_EQ(Got.Blocks[0].toStdString(), IDENTIFY_REPLY.toStdString());
}

TEST_F(ComLinkLongReply, ReplyLongerThanABlockComesInWholeBlocksAndARest) {
    Comm.SetReadIntervalTimeout(4000);
    OpenOrFail();
    Comm.Output(CMD_READ);
    // The two whole blocks come well before the line has been silent for 4 s.
    EXPECT_TRUE(Got.WaitForBlocks(2, 3000));
    ASSERT_TRUE(Got.WaitForBlocks(3, 3 * WAIT_MS));
    QList<int> sizes;
    for (const QByteArray& b : Got.Blocks) sizes << int(b.size());
    EXPECT_EQ(sizes, (QList<int>{128, 128, 44}));
    EXPECT_EQ(Got.Blocks.join(), QByteArray(300, 'r'));
}

TEST_F(ComLinkPulled, VanishedModuleIsReportedOnceAndKeepsThePortOpenQuietlyUntilStopComm) {
    int lost = 0;
    Comm.OnPortLost = [&lost](TComm*) { ++lost; };
    OpenOrFail();
    Comm.Output(CMD_IDENTIFY);
    ASSERT_TRUE(Got.WaitForBlocks(1));
    EXPECT_EQ(Got.Blocks[0].toStdString(), IDENTIFY_REPLY.toStdString());

    // The simulator has closed its line after that reply.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost > 0; }, WAIT_MS));
    QTest::qWait(300);
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(Comm.PortOpen());
    Comm.Output(CMD_IDENTIFY);
    // No busy loop on the dead line: a spinning reader would burn most of this second.
    EXPECT_LT(CpuMsWhileIdle(1000), 300.0);
    EXPECT_TRUE(Comm.PortOpen());
    EXPECT_EQ(Got.Blocks.size(), 1);

    // Letting go of the dead port does not wait on it.
    QElapsedTimer stopping;
    stopping.start();
    Comm.StopComm();
    EXPECT_LT(stopping.elapsed(), 500);
    EXPECT_FALSE(Comm.PortOpen());
}

// Device Manager's names come from the device list: a port device put there as a USB adapter's
// driver would put it is listed with its friendly name, maker and USB ids, by SystemPortDescriptions
// and by pelliwend-cli's ports. (Adding a device needs rights a user may not have: then skipped.)
TEST(ComPortNames, PortOfTheDeviceListIsNamedAsDeviceManagerNamesIt) {
    const HDEVINFO devices = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiCreateDeviceInfoW(devices, L"PELLIWENDTEST", &GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                  DICD_GENERATE_ID, &device)) {
        SetupDiDestroyDeviceInfoList(devices);
        GTEST_SKIP() << "no device can be added here (error " << GetLastError() << ")";
    }
    const auto setText = [&](DWORD property, const std::wstring& text) {
        std::wstring value = text;
        value.push_back(L'\0');
        if (property == SPDRP_HARDWAREID) value.push_back(L'\0');  // a list of texts
        return SetupDiSetDeviceRegistryPropertyW(devices, &device, property,
                                                 reinterpret_cast<const BYTE*>(value.data()),
                                                 DWORD(value.size() * sizeof(wchar_t)));
    };
    EXPECT_TRUE(SetupDiRegisterDeviceInfo(devices, &device, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(setText(SPDRP_HARDWAREID, L"FTDIBUS\\COMPORT&VID_0403&PID_6015"));
    EXPECT_TRUE(setText(SPDRP_FRIENDLYNAME, L"USB Serial Port (COM1)"));
    EXPECT_TRUE(setText(SPDRP_MFG, L"FTDI"));
    const HKEY key =
        SetupDiCreateDevRegKeyW(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    ASSERT_NE(key, INVALID_HANDLE_VALUE);
    const wchar_t portName[] = L"COM1";
    RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName),
                   sizeof portName);
    RegCloseKey(key);

    const std::map<int, TPortDescription> described = SystemPortDescriptions();
    QProcess cli;
    cli.start(QCoreApplication::applicationDirPath() + "/pelliwend-cli.exe", {"ports"});
    const bool listed = cli.waitForFinished(30000);
    const QString ports = QString::fromLocal8Bit(cli.readAllStandardOutput());
    SetupDiRemoveDevice(devices, &device);
    SetupDiDestroyDeviceInfoList(devices);

    ASSERT_EQ(described.count(1), 1u) << "COM1 is not in the device list";
    EXPECT_EQ(described.at(1).FriendlyName.toStdString(), "USB Serial Port (COM1)");
    EXPECT_EQ(described.at(1).Maker.toStdString(), "FTDI");
    EXPECT_EQ(described.at(1).UsbId.toStdString(), "0403:6015");
    ASSERT_TRUE(listed);
    const QString com1 = ports.split('\n').filter(QRegularExpression("^COM1 ")).value(0);
    EXPECT_TRUE(com1.contains("FTDI, USB Serial Port (COM1), USB 0403:6015"))
        << ports.toStdString();
}

}  // namespace
