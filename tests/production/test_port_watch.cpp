// The port watch on a device whose folder is not there yet, as /dev/serial/by-id is not while no
// adapter is plugged in: the folder and then the device coming are told as they happen, not at the
// watch's slow fallback look.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "PortWatch.h"

TEST(PortWatch, ADeviceInAFolderThatComesLaterIsToldAtOnce) {
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    const QString Folder = Root.path() + QStringLiteral("/serial/by-id");
    const QString Device = Folder + QStringLiteral("/usb-adapter-port0");
    TPortWatch Watch;
    // As a station does: each change is a reason to look again, and to follow the port anew.
    bool Seen = false;
    QObject::connect(&Watch, &TPortWatch::Changed, [&] {
        Watch.Follow({Device});
        if (QFile::exists(Device)) Seen = true;
    });
    Watch.Follow({Device});
    QElapsedTimer Since;
    // As udev does it: the folders, a moment later the link in them.
    QTimer::singleShot(100, [&] { ASSERT_TRUE(QDir().mkpath(Folder)); });
    QTimer::singleShot(150, [&] {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), Device));
        Since.start();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return Seen; }, 3 * TPortWatch::FALLBACK_MS));
    EXPECT_LT(Since.elapsed(), TPortWatch::FALLBACK_MS / 4) << "told only by the fallback look";
}
