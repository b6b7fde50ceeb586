// The window on a USB serial adapter inside the virtual machine: OPEN finds the module behind the
// adapter, then the adapter is pulled (the machine's host does it when asked on standard output)
// and the window shows the module gone. The port is COM1 of the ports directory the caller set up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <cstdio>

#include "ModalCloser.h"
#include "PortMap.h"
#include "UMainForm.h"

namespace {

QString Status(const TfrmMain& Window) {
    return Window.findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
}

void Ask(const char* Request) {
    std::printf("@@ %s\n", Request);
    std::fflush(stdout);
}

}  // namespace

TEST(WindowOnAdapter, OpensTheModuleAndShowsItGoneWhenTheAdapterIsPulled) {
    const QString Device = QFileInfo(PortDevice(1)).canonicalFilePath();
    ASSERT_TRUE(Device.startsWith(QStringLiteral("/dev/ttyUSB"))) << Device.toStdString();
    ModalCloser Closer;
    TfrmMain Window;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.findChild<QComboBox*>(QStringLiteral("cbxComm"))->setCurrentIndex(0);
    auto* Open = Window.findChild<QAbstractButton*>(QStringLiteral("btnOpen"));
    QTest::mouseClick(Open, Qt::LeftButton);
    ASSERT_EQ(Status(Window), QStringLiteral("Device Found!"));
    ASSERT_EQ(Open->text(), QStringLiteral("CLOSE"));

    Ask("unplug");
    QElapsedTimer Clock;
    Clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(Device); }, 10000))
        << "the adapter's device stayed";
    const qint64 Gone = Clock.elapsed();
    // The window's presence check ticks every 2 s; the device's loss may be told sooner.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Status(Window) == "Device Not Found!"; }, 5000))
        << Status(Window).toStdString();
    std::printf("@@ note window: \"%s\" %lld ms after the device went, button %s\n",
                qPrintable(Status(Window)), static_cast<long long>(Clock.elapsed() - Gone),
                qPrintable(Open->text()));
    EXPECT_EQ(Closer.Count(), 0) << "a dialog came up: " << Closer.Seen()[0].Text.toStdString();
}
