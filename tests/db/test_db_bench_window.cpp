// The bench window on a run shared through the database, offscreen: the Database and Run fields,
// the password asked when libpq finds none, and the run's counts across its benches.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "BenchWindow.h"
#include "DbTestSupport.h"
#include "ModalCloser.h"
#include "RunPanel.h"
#include "SimProcess.h"
#include "StationTile.h"
#include "TileGrid.h"

namespace {

QString Write(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Text) {
    QFile File(Dir.filePath(Name));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size());
    return File.fileName();
}

}  // namespace

TEST(DbBenchWindow, ThePasswordIsAskedWhenNoneIsStoredAndTheRunsCountsAreShown) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    {
        Connected Owner(Server.OwnerConnection());
        ASSERT_TRUE(Owner.Store->Prepare()) << Owner.Store->Error().toStdString();
    }
    QTemporaryDir Dir, Data;
    TempPorts Ports;
    qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
    // A password file without this server: the window has to ask.
    qputenv("PGPASSFILE", Write(Dir, "empty.pgpass", "").toLocal8Bit());
    QFile Stored(Server.PassFile());
    ASSERT_TRUE(Stored.open(QIODevice::ReadOnly));
    const QString Password = QString::fromLatin1(Stored.readAll().trimmed()).section(':', 4);
    const QString Profile =
        Write(Dir, "profile.json", R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})");
    SimProcess Sim({"--link", "COM6", "--leave-after", "4", "--no-pace", "--next", "same"});
    ASSERT_TRUE(Sim.Started());

    TBenchWindow Window;
    Window.show();
    ModalCloser Closer;
    QStringList Asked;
    Closer.SetInspector([&](QWidget* Modal) {
        Asked << Modal->findChild<QLabel*>()->text();
        if (auto* Field = Modal->findChild<QLineEdit*>()) {
            EXPECT_EQ(Field->echoMode(), QLineEdit::Password);
            Field->setText(Password);
        }
    });
    QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
    Window.StartWith({"pelliwend-bench", "--port", "COM6", "--from", Profile, "--node-id", "0100",
                      "--count", "2", "--db", Server.BenchConnection(), "--run", "line", "--bench",
                      "east"});
    ASSERT_TRUE(Finished.wait(30000)) << Window.Panel()->Message().toStdString();
    EXPECT_EQ(Finished.first().first().toInt(), 0);
    ASSERT_EQ(Asked.size(), 1) << "the password asked once";
    EXPECT_TRUE(Asked[0].contains("asks for a password")) << Asked[0].toStdString();

    auto* Database = Window.Panel()->findChild<QLineEdit*>("database");
    auto* Run = Window.Panel()->findChild<QLineEdit*>("runName");
    ASSERT_TRUE(Database && Run);
    EXPECT_EQ(Database->accessibleName(), "Database");
    EXPECT_EQ(Database->text(), Server.BenchConnection());
    EXPECT_EQ(Run->accessibleName(), "Run");
    EXPECT_EQ(Run->text(), "line");
    auto* Counts = Window.Panel()->findChild<QLabel*>("runCounts");
    ASSERT_TRUE(Counts);
    EXPECT_FALSE(Counts->isHidden());
    EXPECT_EQ(Counts->text(), "Run: 2 programmed, 0 failed on all benches");
    qunsetenv("PGPASSFILE");
    qunsetenv("XDG_DATA_HOME");
}

// The database going away while the window runs: every waiting tile says so and why, and the run
// goes on by itself once the server is back.
TEST(DbBenchWindow, WaitingTilesTellThatTheDatabaseIsAwayAndTheRunGoesOnWhenItIsBack) {
    PgServer Server;
    REQUIRE_SERVER(Server);
    QTemporaryDir Dir, Data;
    TempPorts Ports;
    qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
    const QString Profile =
        Write(Dir, "profile.json", R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})");
    // A module on COM6 that does not answer yet, and no port COM7 at all.
    SimProcess Quiet({"--link", "COM6", "--leave-after", "4", "--no-pace"});
    ASSERT_TRUE(Quiet.Started());
    Quiet.ToggleAnswering();
    TBenchWindow Window;
    Window.show();
    QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
    Window.StartWith({"pelliwend-bench", "--port", "COM6", "--port", "COM7", "--from", Profile,
                      "--node-id", "0100", "--count", "1", "--db", Server.OwnerConnection(),
                      "--run", "line", "--bench", "east"});
    ASSERT_TRUE(Window.Running()) << Window.Panel()->Message().toStdString();
    ASSERT_TRUE(Server.Stop());
    const auto AllTell = [&](const QString& Text) {
        for (int i = 0; i < Window.Tiles()->Count(); ++i)
            if (!Window.Tiles()->Tile(i)->accessibleName().contains(Text)) return false;
        return Window.Tiles()->Count() == 2;
    };
    const QString Away = "no new module until the database is back";
    for (int i = 0; i < 100 && !AllTell(Away); ++i) QTest::qWait(50);
    ASSERT_TRUE(AllTell(Away)) << Window.Tiles()->Tile(0)->accessibleName().toStdString();
    EXPECT_TRUE(AllTell(QStringLiteral("port %1").arg(Server.Port())))
        << "the tile names the server: " << Window.Tiles()->Tile(0)->accessibleName().toStdString();

    ASSERT_TRUE(Server.Start());
    for (int i = 0; i < 100 && AllTell(Away); ++i) QTest::qWait(50);
    EXPECT_FALSE(AllTell(Away)) << Window.Tiles()->Tile(0)->accessibleName().toStdString();
    Quiet.ToggleAnswering();
    ASSERT_TRUE(Finished.wait(30000)) << Window.Panel()->Message().toStdString();
    EXPECT_EQ(Finished.first().first().toInt(), 0);
    qunsetenv("XDG_DATA_HOME");
}
