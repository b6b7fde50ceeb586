// Whole runs in the bench window, offscreen, against simulated modules that come and go on
// their port links as a technician plugs them in.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "BenchProbe.h"
#include "BenchWindow.h"
#include "CsvText.h"
#include "ModalCloser.h"
#include "RunPanel.h"
#include "SimProcess.h"
#include "StationTile.h"
#include "TileGrid.h"
#include "protocol.h"

namespace {

// The limit covers a whole run, not one module. The longest wait here is for six simulated modules
// over two ports, and a run that ends sooner ends the wait.
constexpr int RUN_MS = 30000;
// The valid profile that the fixture writes for every test. The plan case further down uses it
// too, so that only the plan's bad row can cause the refusal.
const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";

// Creates the file or empties an existing one, so one name can be written again with new content.
// A failure is reported without ending the test, and the path is returned either way. The file is
// closed on return, which flushes it before another reader opens it.
QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Text) {
    QFile File(Dir.filePath(Name));
    if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size())
        ADD_FAILURE() << "cannot write " << Name.toStdString();
    return File.fileName();
}

// The record's rows as maps from the heading's names.
QList<QMap<QString, QString>> Rows(const QString& Path) {
    QFile File(Path);
    // A record that was not written gives an empty list and no failure here. Callers check the
    // number of rows, and that is where a missing file shows up.
    if (!File.open(QIODevice::ReadOnly)) return {};
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(File.readAll()));
    EXPECT_TRUE(Parsed.Error.isEmpty()) << Parsed.Error.toStdString();
    QList<QMap<QString, QString>> Rows;
    if (Parsed.Rows.empty()) return Rows;
    const QStringList& Heading = Parsed.Rows.front().Fields;
    // Row 0 is the heading, so the data starts at 1.
    for (std::size_t r = 1; r < Parsed.Rows.size(); ++r) {
        QMap<QString, QString> Row;
        // QList::value() gives an empty string when a row has fewer fields than the heading, where
        // indexing would be out of range. Fields beyond the heading are dropped.
        for (int i = 0; i < Heading.size(); ++i) Row[Heading[i]] = Parsed.Rows[r].Fields.value(i);
        Rows << Row;
    }
    return Rows;
}

// Module after module on COM<Port>, as a technician plugs them in: each leaves after identify,
// read, write and read back, and the next of Next comes.
QStringList Series(int Port, const QStringList& First, const QStringList& Next) {
    // Series(6, {"--model", "A1"}, {"model=A2"}) gives --link COM6 --leave-after 4 --next model=A2
    // --model A1. The first module's own options come last, after the modules that follow it.
    QStringList Arguments{"--link", QStringLiteral("COM%1").arg(Port), "--leave-after", "4"};
    for (const QString& Module : Next) Arguments << "--next" << Module;
    return Arguments + First;
}

// Finds a field by its object name, first among labels, then among line edits. A name that matches
// neither fails the test but does not stop it, and the empty text returned then goes into the
// caller's comparison.
QString Text(const TBenchWindow& Window, const char* Name) {
    if (const auto* Label = Window.findChild<QLabel*>(QLatin1String(Name))) return Label->text();
    if (const auto* Edit = Window.findChild<QLineEdit*>(QLatin1String(Name))) return Edit->text();
    ADD_FAILURE() << "no field " << Name;
    return {};
}

// QSignalSpy::wait() only sees signals that arrive while it waits. A run that ended before the
// call would cost the full time and then count as a failure, so the spy's list is looked at first.
bool WaitForFinish(QSignalSpy& Finished, int Milliseconds = RUN_MS) {
    return !Finished.isEmpty() || Finished.wait(Milliseconds);
}

// The states a tile went through, each module's wait for the port folded into one "Waiting".
QStringList Course(const TileNames& Heard, int Tile) {
    // Heard as No port, Waiting, Programming, Done 0010, Waiting, Stopped, the course is Waiting,
    // Programming, Done 0010. Equal neighbours are merged only after No port has been renamed, so
    // the two kinds of wait fall together.
    QStringList Course;
    for (QString State : Heard.States(Tile)) {
        if (State == QLatin1String("No port")) State = QStringLiteral("Waiting");
        if (Course.isEmpty() || Course.last() != State) Course << State;
    }
    // What follows the last result depends on when the run ends and the module leaves, so it is
    // cut off to keep the list's length predictable.
    while (!Course.isEmpty() &&
           (Course.last() == QLatin1String("Waiting") || Course.last() == QLatin1String("Stopped")))
        Course.removeLast();
    return Course;
}

// GoogleTest builds a new fixture for each test, so each has its own directory. A test that goes
// through several rounds shares it between them and has to clear the log itself.
class BenchRun : public testing::Test {
protected:
    TempPorts Ports;
    QTemporaryDir Dir;
    // Members are initialised in the order they are declared, so Dir has to stand above Profile
    // and Log, which both use its path.
    QString Profile = WriteFile(Dir, QStringLiteral("profile.json"), PROFILE);
    QString Log = Dir.filePath(QStringLiteral("run.csv"));
};

}  // namespace

TEST_F(BenchRun, TwoPortsSixModulesOneFailingStartedFromTheCommandLine) {
    // On COM6 the first module confirms its write but keeps its block.
    SimProcess First(Series(6, {"--model", "A1", "--ignore-writes"}, {"model=A2", "model=A3"}));
    SimProcess Second(Series(7, {"--model", "B1"}, {"model=B2", "model=B3"}));
    TBenchWindow Window;
    TileNames Heard;
    // Listening starts before the run does, so that the first Waiting of each tile is heard. The
    // courses checked below begin with it.
    Heard.Listen(Window.Tiles());
    Window.show();
    QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
    ASSERT_TRUE(First.Started() && Second.Started());
    // Five ids are asked for while six modules are at hand. The one that ignores its write uses up
    // a module but no id, so all six are needed to reach the count.
    Window.StartWith({"pelliwend-bench", "--port", "COM6", "--port", "COM7", "--from", Profile,
                      "--node-id", "0010", "--count", "5", "--log", Log});
    ASSERT_TRUE(Window.Running()) << "started without a click: "
                                  << Text(Window, "message").toStdString();
    EXPECT_EQ(Text(Window, "ports"), "COM6 COM7");
    EXPECT_EQ(Text(Window, "nodeId"), "0010");
    EXPECT_EQ(Text(Window, "count"), "5");
    EXPECT_FALSE(Window.Panel()->StartButton()->isEnabled());

    ASSERT_TRUE(WaitForFinish(Finished)) << "the run did not end after five modules";
    // The signal's first argument is 1 for this run with its failed module. The stopped run in the
    // next test, where the module came out well, gives 0.
    EXPECT_EQ(Finished.first().first().toInt(), 1) << "a module failed";
    EXPECT_TRUE(First.WaitForExit(3000) && Second.WaitForExit(3000)) << "all six modules gone";
    ASSERT_EQ(Window.Tiles()->Count(), 2);
    // Seven entries are one Waiting and then Programming and a result for each of three modules.
    // Programming therefore sits at the odd places and the results at 2, 4 and 6.
    const QStringList A = Course(Heard, 0);
    const QStringList B = Course(Heard, 1);
    // A result stays until the next module is in hand: no wait shows after the first module.
    ASSERT_EQ(A.size(), 7) << A.join(" | ").toStdString();
    EXPECT_EQ(A[0], "Waiting");
    for (int i : {1, 3, 5}) EXPECT_EQ(A[i], "Programming");
    EXPECT_EQ(A[2], "Failed");
    for (int i : {4, 6}) EXPECT_TRUE(A[i].startsWith("Done ")) << A[i].toStdString();
    ASSERT_EQ(B.size(), 7) << B.join(" | ").toStdString();
    EXPECT_EQ(B[0], "Waiting");
    for (int i : {1, 3, 5}) EXPECT_EQ(B[i], "Programming");
    for (int i : {2, 4, 6}) EXPECT_TRUE(B[i].startsWith("Done ")) << B[i].toStdString();

    // The failed module counts beside the five, not among them. Ids are hexadecimal and start at
    // 0010, so five of them end at 0014 and the next is 0015.
    EXPECT_EQ(Text(Window, "counts"), "5 programmed, 1 failed (5 of 5)");
    EXPECT_EQ(Text(Window, "ids"), "Ids used: 0010-0014");
    EXPECT_EQ(Text(Window, "next"), "Next: 0015");
    const auto* Summary = Window.findChild<QPlainTextEdit*>(QStringLiteral("summary"));
    EXPECT_TRUE(Summary->isVisible());
    EXPECT_FALSE(Summary->toPlainText().isEmpty());

    const auto Record = Rows(Log);
    ASSERT_EQ(Record.size(), 6) << "one row a module";
    QStringList Programmed;
    QString FailedId;
    // Six rows are five good modules and one failed one, so a single FailedId is enough to hold
    // the other outcome.
    for (const auto& Row : Record) {
        if (Row.value("outcome") == "ok")
            Programmed << Row.value("node_id");
        else
            FailedId = Row.value("node_id");
    }
    // The two ports work side by side, so the order of the rows depends on timing. Sorting leaves
    // only the question of which ids were used, and shows that none was given twice or left out.
    Programmed.sort();
    EXPECT_EQ(Programmed, (QStringList{"0010", "0011", "0012", "0013", "0014"}));
    EXPECT_TRUE(Programmed.contains(FailedId))
        << "the failed module's id " << FailedId.toStdString() << " went to the next";
}

TEST_F(BenchRun, StopAndClosingFinishAndRecordTheModuleInHand) {
    for (const bool ByClosing : {false, true}) {
        SCOPED_TRACE(ByClosing ? "closing the window" : "Stop");
        // Both rounds write to the same path. Without this the second would find the first one's
        // row, and the check for a single row could not tell them apart.
        QFile::remove(Log);
        // Slow answers: the module is still in hand when the technician stops.
        SimProcess Module({"--link", "COM6", "--delay", "150"});
        ASSERT_TRUE(Module.Started());
        TBenchWindow Window;
        Window.show();
        QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
        Window.StartWith({"pelliwend-bench", "--port", "COM6", "--from", Profile, "--node-id",
                          "0041", "--log", Log});
        ASSERT_TRUE(Window.Running());
        // Stopping before the module is in hand would leave nothing to finish or record. The tile
        // may not exist yet when this is first asked, hence the null check.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const TStationTile* Tile = Window.Tiles()->Tile(0);
                return Tile && Tile->ShownState() == TStationState::Programming;
            },
            10000));
        ModalCloser Closer;
        if (ByClosing) {
            // The inspector is set before close(), because the question comes up inside that call
            // and has to be answered there. It presses the button that stops the run and closes
            // the window.
            Closer.SetInspector([](QWidget* Asked) {
                if (auto* Button = Asked->findChild<QPushButton*>(QStringLiteral("stopAndClose")))
                    Button->click();
            });
            // close() returns false because the window refuses for now. It goes away once the run
            // has finished, which the visibility check after the wait confirms.
            EXPECT_FALSE(Window.close()) << "the window waits for the module in hand";
            EXPECT_EQ(Closer.Count(), 1);
        } else {
            // Window shortcuts in Qt work only in the active window. The key is sent to the tiles
            // rather than to the Stop button, so Escape has to work away from that button.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
            QTest::keyClick(Window.Tiles(), Qt::Key_Escape);
        }
        ASSERT_TRUE(WaitForFinish(Finished, 10000)) << "the run did not stop";
        EXPECT_EQ(Finished.first().first().toInt(), 0);
        EXPECT_EQ(Window.isVisible(), !ByClosing);
        const auto Record = Rows(Log);
        ASSERT_EQ(Record.size(), 1) << "the module in hand is recorded";
        EXPECT_EQ(Record[0].value("node_id"), "0041");
        EXPECT_EQ(Record[0].value("outcome"), "ok");
        EXPECT_TRUE(Window.Panel()->StartButton()->isEnabled());
    }
}

TEST_F(BenchRun, ProgramAskedToEndRecordsTheModuleInHandAsMayHoldItsId) {
    for (const int Signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(Signal);
        QFile::remove(Log);
        QFile::remove(Log + ".inhand");  // the last round's module stays noted for a resume
        SimProcess Module({"--link", "COM6", "--delay", "300"});
        ASSERT_TRUE(Module.Started());
        // The bench runs as a process of its own here, since the signal would otherwise hit the
        // test program. Its error output is passed through, so its messages appear among the
        // test's own.
        QProcess Bench;
        Bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Bench.start(QStringLiteral(PELLIWEND_BENCH),
                    {"--port", "COM6", "--from", Profile, "--node-id", "0400", "--log", Log});
        const QDeadlineTimer Deadline(10000);
        // There is no window to ask in another process, so the simulated module's received frames
        // show how far the bench has come. A write frame means the module may already have taken
        // the id.
        const auto WriteSent = [&Module] {
            for (const QByteArray& Frame : Module.Received())
                if (Frame.startsWith(CMD_WRITE)) return true;
            return false;
        };
        while (!WriteSent() && !Deadline.hasExpired()) QThread::msleep(5);
        // Asked once more after the loop, so a write that arrives just as the time runs out still
        // counts.
        ASSERT_TRUE(WriteSent()) << "the bench did not write the module";
        ::kill(pid_t(Bench.processId()), Signal);
        ASSERT_TRUE(Bench.waitForFinished(5000)) << "the bench did not end";
        const auto Record = Rows(Log);
        ASSERT_EQ(Record.size(), 1) << "the module in hand is recorded";
        EXPECT_EQ(Record[0].value("node_id"), "0400");
        // The write has gone out but its outcome is not settled when the signal comes. Neither ok
        // nor a failure would be true, and the row keeps id 0400 tied to this module.
        EXPECT_EQ(Record[0].value("outcome"), "may hold");
    }
}

TEST_F(BenchRun, AWrongProfileOrPlanIsNamedAndStartsNothing) {
    struct TCase {
        const char* Name;
        QByteArray Profile;
        QByteArray Plan;  // empty: no plan
        const char* Named;
    };
    // Named is the text the message must contain: the field at fault, or the file's name when the
    // text cannot be parsed and there is no field to name. In the plan, row 0010 is good and only
    // channel 99 in the second row is wrong.
    const TCase Cases[] = {
        {"unknown field", R"({"format_version": 1, "colour": "red"})", {}, "colour"},
        {"value out of range", R"({"format_version": 1, "channel": 41})", {}, "channel"},
        {"not JSON", "{", {}, "profile.json"},
        {"plan row out of range", PROFILE, "node_id,channel\n0010,7\n0011,99\n", "channel"},
    };
    // One module serves all the cases and the command line check after them, so the look at its
    // received frames at the end covers every start that was refused.
    SimProcess Module({"--link", "COM6", "--no-pace"});
    ASSERT_TRUE(Module.Started());
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TBenchWindow Window;
        Window.show();
        // This overwrites the file that the fixture's Profile names. The last case writes PROFILE
        // again, so the command line check below has a valid profile and is refused for its double
        // count alone.
        const QString ProfilePath = WriteFile(Dir, QStringLiteral("profile.json"), Case.Profile);
        Window.findChild<QLineEdit*>(QStringLiteral("ports"))->setText(QStringLiteral("COM6"));
        Window.findChild<QLineEdit*>(QStringLiteral("profile"))->setText(ProfilePath);
        Window.findChild<QLineEdit*>(QStringLiteral("nodeId"))->setText(QStringLiteral("0010"));
        if (!Case.Plan.isEmpty()) {
            Window.findChild<QLineEdit*>(QStringLiteral("plan"))
                ->setText(WriteFile(Dir, QStringLiteral("plan.csv"), Case.Plan));
            // The plan brings its own node ids, so the field is emptied to leave the bad row as
            // the only thing to complain about.
            Window.findChild<QLineEdit*>(QStringLiteral("nodeId"))->clear();
        }
        QTest::mouseClick(Window.Panel()->StartButton(), Qt::LeftButton);
        EXPECT_FALSE(Window.Running());
        const auto* Message = Window.findChild<QLabel*>(QStringLiteral("message"));
        EXPECT_TRUE(Message->isVisible());
        EXPECT_TRUE(Message->text().contains(QLatin1String(Case.Named)))
            << Message->text().toStdString();
        EXPECT_EQ(Window.Tiles()->Count(), 0);
        EXPECT_TRUE(Window.Panel()->StartButton()->isEnabled());
    }
    // The command line goes through the same checks as pelliwend-cli batch's.
    TBenchWindow Window;
    Window.StartWith({"pelliwend-bench", "--port", "COM6", "--from", Profile, "--node-id", "0010",
                      "--count", "1", "--count", "2"});
    EXPECT_FALSE(Window.Running());
    // In the window's words, and the fields keep what was given.
    EXPECT_EQ(Text(Window, "message"), "\"Count\" is given 2 times; it takes one value");
    EXPECT_EQ(Text(Window, "ports"), "COM6");
    EXPECT_EQ(Text(Window, "profile"), Profile);
    EXPECT_EQ(Text(Window, "nodeId"), "0010");
    // The event loop runs on for a moment, so a run started by mistake would have time to send
    // something before the frames are checked.
    QTest::qWait(300);
    EXPECT_TRUE(Module.Received().isEmpty()) << "nothing was sent";
}

// The keys: Space and Return work the focused control (the check box ticks, Choose... and Start
// are pressed), never the run as a whole; Ctrl+Return starts and Escape stops from anywhere.
TEST_F(BenchRun, SpaceWorksTheFocusedControlAndOwnKeysStartAndStop) {
    SimProcess Module({"--link", "COM6", "--delay", "150"});
    ASSERT_TRUE(Module.Started());
    TBenchWindow Window;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
    Window.findChild<QLineEdit*>(QStringLiteral("ports"))->setText(QStringLiteral("COM6"));
    Window.findChild<QLineEdit*>(QStringLiteral("profile"))->setText(Profile);
    Window.findChild<QLineEdit*>(QStringLiteral("nodeId"))->setText(QStringLiteral("0010"));
    Window.findChild<QLineEdit*>(QStringLiteral("log"))->setText(Log);
    auto* Resume = Window.findChild<QCheckBox*>(QStringLiteral("resume"));
    Resume->setFocus();
    QTest::keyClick(Resume, Qt::Key_Space);
    EXPECT_TRUE(Resume->isChecked()) << "Space ticks the check box";
    EXPECT_FALSE(Window.Running()) << "and starts nothing";
    // The second Space takes the tick off again, so the run started below does not ask to resume.
    QTest::keyClick(Resume, Qt::Key_Space);
    EXPECT_FALSE(Resume->isChecked());
    EXPECT_FALSE(Window.Running());
    // Space in a field types a space; Return on a field starts nothing either.
    auto* Count = Window.findChild<QLineEdit*>(QStringLiteral("count"));
    Count->setFocus();
    QTest::keyClick(Count, Qt::Key_Return);
    EXPECT_FALSE(Window.Running());
    // The same key on the same field as just before, now with Ctrl. Only the modifier makes the
    // difference between nothing and a start.
    QTest::keyClick(Count, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(Window.Running()) << Text(Window, "message").toStdString();
    // The run locks the field that had the focus, so the focus has to move. On Stop, it leaves the
    // keyboard on the control that is useful next.
    ASSERT_EQ(Window.focusWidget(), Window.Panel()->StopButton()) << "the locked field's focus";
    QTest::keyClick(Window.Panel()->StopButton(), Qt::Key_Escape);
    ASSERT_TRUE(WaitForFinish(Finished, 10000)) << "Escape did not stop the run";
    // The focus neither went on to the next control while Stop was switched off, nor stayed
    // behind: it is on Start, to start again.
    EXPECT_EQ(Window.focusWidget(), Window.Panel()->StartButton())
        << (Window.focusWidget() ? Window.focusWidget()->objectName().toStdString() : "nothing");
    // Return on the focused Start button starts as a click does.
    QFile::remove(Log);
    Window.Panel()->StartButton()->setFocus();
    QTest::keyClick(Window.Panel()->StartButton(), Qt::Key_Return);
    EXPECT_TRUE(Window.Running());
    Window.Stop();
    ASSERT_TRUE(WaitForFinish(Finished, 10000));
}

// A refusal speaks the window's words: each field by its name, not its option, and no setting the
// window does not read (the port variable of the command line).
TEST_F(BenchRun, ARefusalNamesTheFieldsAsTheWindowDoes) {
    struct Case {
        const char* Ports;
        const char* Database;
        const char* Run;
        const char* Message;
    };
    // The first case lacks a port; the other two give one half of the pair Database and Run.
    // Profile and node id are filled in for each case, so nothing else can be refused first.
    const Case cases[] = {
        {"", "", "", "no port given: give one or more in \"Ports\""},
        {"COM6", "host=/nowhere", "", "\"Database\" needs \"Run\": the run's name in the database"},
        {"COM6", "", "r1", "\"Run\" needs \"Database\": the database that keeps the run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        TBenchWindow Window;
        Window.show();
        const auto Set = [&Window](const char* Name, const QString& Text) {
            Window.findChild<QLineEdit*>(QLatin1String(Name))->setText(Text);
        };
        Set("ports", QString::fromLatin1(c.Ports));
        Set("profile", Profile);
        Set("nodeId", QStringLiteral("0010"));
        Set("database", QString::fromLatin1(c.Database));
        Set("runName", QString::fromLatin1(c.Run));
        // Start() is called directly rather than through the button, so its return value is
        // checked along with the message.
        EXPECT_FALSE(Window.Start());
        const QString Shown = Window.Panel()->Message();
        EXPECT_EQ(Shown, QString::fromLatin1(c.Message));
        EXPECT_FALSE(Shown.contains("--") || Shown.contains("PELLIWEND")) << Shown.toStdString();
    }
}

// A message about the fields goes once they are mended, and names the fields as the window does.
TEST_F(BenchRun, AMessageAboutTheFieldsGoesOnceTheyAreMended) {
    TBenchWindow Window;
    Window.show();
    // Ports and the node id are filled in and the profile is left out, so the message can only be
    // about the profile.
    Window.findChild<QLineEdit*>(QStringLiteral("ports"))->setText(QStringLiteral("COM6"));
    Window.findChild<QLineEdit*>(QStringLiteral("nodeId"))->setText(QStringLiteral("0010"));
    QTest::mouseClick(Window.Panel()->StartButton(), Qt::LeftButton);
    const auto* Message = Window.findChild<QLabel*>(QStringLiteral("message"));
    EXPECT_TRUE(Message->text().startsWith("\"Profile\" is needed"))
        << Message->text().toStdString();
    EXPECT_FALSE(Message->text().contains("--")) << Message->text().toStdString();
    // Setting the text is enough: the message has to go at once, without another press of Start
    // and without the event loop running in between.
    Window.findChild<QLineEdit*>(QStringLiteral("profile"))->setText(Profile);
    EXPECT_TRUE(Message->text().isEmpty()) << Message->text().toStdString();
    EXPECT_FALSE(Message->isVisible());
}
