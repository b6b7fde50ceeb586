// The bench window through whole runs, offscreen, against simulated modules on port links: what a
// technician sees of failures in a row, a module found programmed already and a run stopped short
// (colours, words, the sound's signal, the counts), and "Resume from the log" ticked by hand.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "BenchWindow.h"
#include "RunPanel.h"
#include "SimProcess.h"
#include "StationTile.h"
#include "TileGrid.h"
#include "protocol.h"

namespace bench_probe {

constexpr int PROBE_RUN_MS = 30000;
const QByteArray PROBE_PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";

QString Save(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Text) {
    QFile File(Dir.filePath(Name));
    if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size())
        ADD_FAILURE() << "cannot write " << Name.toStdString();
    return File.fileName();
}

// The block a module holds once this run's profile and node id Id are written to it.
QString ProgrammedHex(quint16 Id) {
    TModuleParams Params;
    GetDefaultParams(Params);
    Params.Channel = 7;
    const std::uint8_t Net[4] = {0x0A, 0x1B, 0x2C, 0x3D};
    std::copy(std::begin(Net), std::end(Net), std::begin(Params.NetID));
    Params.NodeID[0] = std::uint8_t(Id >> 8);
    Params.NodeID[1] = std::uint8_t(Id & 0xFF);
    return QString::fromLatin1(ParamsToBytes(Params).toHex());
}

// What the tile showed each time it told a screen reader of a change: its name and its colour.
struct TSeen {
    QString Name;
    QColor Background;
};

bool Reddish(const QColor& C) { return C.red() > 2 * C.green() && C.red() > 2 * C.blue(); }
bool Greenish(const QColor& C) { return C.green() > 2 * C.red() && C.green() > C.blue(); }

QString Label(const TBenchWindow& Window, const char* Name) {
    const auto* Found = Window.findChild<QLabel*>(QLatin1String(Name));
    return Found ? Found->text() : QStringLiteral("(no label %1)").arg(QLatin1String(Name));
}

}  // namespace bench_probe

// Two modules fail in a row, then one is programmed, one comes that holds this run's profile and
// node id already, and two more are programmed; the run, set for four, is then stopped.
TEST(BenchProbe, FailuresInARowAModuleProgrammedAlreadyAndTheCountsOfARunStoppedShort) {
    using namespace bench_probe;
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = Save(Dir, "profile.json", PROBE_PROFILE);
    SimProcess Sim({"--no-pace", "--link", "COM6", "--leave-after", "4", "--ignore-writes",
                    "--next", "ignore-writes", "--next", "same", "--next",
                    "block=" + ProgrammedHex(0x10), "--next", "same", "--next", "same"});
    ASSERT_TRUE(Sim.Started());
    TBenchWindow Window;
    Window.show();
    std::vector<TSeen> Seen;
    QObject::connect(Window.Tiles(), &TTileGrid::Announced, [&](int Tile, const QString& Name) {
        if (const TStationTile* Shown = Window.Tiles()->Tile(Tile))
            Seen.push_back({Name, Shown->palette().color(QPalette::Window)});
    });
    QSignalSpy Failures(Window.Tiles(), &TTileGrid::Failure);
    Window.StartWith({"pelliwend-bench", "--port", "COM6", "--from", Profile, "--node-id", "0010",
                      "--count", "4", "--log", Dir.filePath("run.csv")});
    ASSERT_TRUE(Window.Running()) << Label(Window, "message").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Label(Window, "ids") == "Ids used: 0010-0012"; },
                                PROBE_RUN_MS))
        << Label(Window, "counts").toStdString();

    // The sound for each failure, the second in a row too.
    EXPECT_EQ(Failures.size(), 2);
    int Failed = 0, Done = 0;
    bool Already = false;
    for (const TSeen& S : Seen) {
        const QString State = S.Name.section(QStringLiteral(", "), 1, 1);
        if (State == "Failed") {
            ++Failed;
            EXPECT_TRUE(Reddish(S.Background))
                << "a failed tile in " << S.Background.name().toStdString();
        } else if (State.startsWith("Done ")) {
            ++Done;
            EXPECT_TRUE(Greenish(S.Background))
                << "a done tile in " << S.Background.name().toStdString();
            Already = Already || S.Name.contains("already programmed");
        }
    }
    EXPECT_GE(Failed, 2);
    EXPECT_GE(Done, 4);
    EXPECT_TRUE(Already) << "the module programmed already was not shown as such";
    EXPECT_EQ(Label(Window, "counts"), "3 programmed, 2 failed, 1 already (3 of 4)");
    EXPECT_EQ(Label(Window, "next"), "Next: 0013");
    Window.Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window.Running(); }, 10000));
}

// A run ended after one module; the next run, "Resume from the log" ticked by the technician, goes
// on with the next node id.
TEST(BenchProbe, ResumeFromTheLogTickedGoesOnWithTheNextId) {
    using namespace bench_probe;
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile = Save(Dir, "profile.json", PROBE_PROFILE);
    const QString Log = Dir.filePath("run.csv");
    {
        SimProcess Sim({"--no-pace", "--link", "COM6", "--leave-after", "4"});
        ASSERT_TRUE(Sim.Started());
        TBenchWindow Window;
        Window.show();
        QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
        Window.StartWith({"pelliwend-bench", "--port", "COM6", "--from", Profile, "--node-id",
                          "0010", "--count", "1", "--log", Log});
        ASSERT_TRUE(Finished.wait(PROBE_RUN_MS));
    }
    SimProcess Sim({"--no-pace", "--link", "COM6", "--leave-after", "4"});
    ASSERT_TRUE(Sim.Started());
    TBenchWindow Window;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
    const auto Field = [&](const char* Name, const QString& Value) {
        auto* Edit = Window.findChild<QLineEdit*>(QLatin1String(Name));
        ASSERT_NE(Edit, nullptr) << Name;
        Edit->setText(Value);
    };
    Field("ports", "COM6");
    Field("profile", Profile);
    Field("nodeId", "0010");
    Field("count", "2");
    Field("log", Log);
    auto* Resume = Window.findChild<QCheckBox*>(QStringLiteral("resume"));
    ASSERT_NE(Resume, nullptr);
    // On its box: the row is wider than the box and its words.
    QTest::mouseClick(Resume, Qt::LeftButton, {}, QPoint(8, Resume->height() / 2));
    ASSERT_TRUE(Resume->isChecked());
    QTest::mouseClick(Window.Panel()->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(Window.Running()) << Label(Window, "message").toStdString();
    ASSERT_TRUE(Finished.wait(PROBE_RUN_MS)) << Label(Window, "counts").toStdString();
    QList<QByteArray> Writes;
    for (const QByteArray& Frame : Sim.Received())
        if (Frame.startsWith(CMD_WRITE)) Writes << Frame.mid(CMD_WRITE.size());
    ASSERT_EQ(Writes.size(), 1);
    EXPECT_EQ(Writes[0].right(2).toHex().toUpper(), "0011");
    EXPECT_EQ(Label(Window, "ids"), "Ids used: 0010-0011");
}
