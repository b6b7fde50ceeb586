// Profiles in the window against pelliwend-cli, the real program, and the simulated module: the
// same file goes both ways, loading fills the panel and sends nothing, a bad file changes nothing,
// and the file comes in by Ctrl+O, Ctrl+S, the window's menu and a drop.
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "CliRun.h"
#include "test_connection_fixture.h"

namespace {

// A block unlike the sample block in every field but power.
TModuleParams OtherBlock() {
    return ParamsFromBytes(QByteArray::fromHex("270402070102010200FFEE01ABCD"));
}

QList<QByteArray> WritesIn(const QList<QByteArray>& Frames) {
    QList<QByteArray> writes;
    for (const QByteArray& frame : Frames)
        if (frame.startsWith(CMD_WRITE)) writes << frame;
    return writes;
}

class WindowProfileTest : public ConnectionTest {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    QString PathOf(const char* Name) const { return Dir.filePath(QLatin1String(Name)); }

    // The drag of Urls dropped onto the window at Where; true when the window took it.
    bool Drop(const QList<QUrl>& Urls, QPoint Where = {300, 110}) {
        QMimeData data;
        data.setUrls(Urls);
        QDragEnterEvent enter(Where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(Where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &drop);
        QTest::qWait(50);  // the file is loaded once the drop has ended
        return drop.isAccepted();
    }

    // What a right-click at Where in the window, or the menu key while Focus has the focus,
    // brings up, through the window's own event handling as the platform delivers them: "window"
    // for the window's menu, the name of the control whose own menu came up, or "none".
    QString MenuOnRightClick(QPoint Where) {
        return MenuAfter(
            [&] { QTest::mouseClick(Window->windowHandle(), Qt::RightButton, {}, Where); });
    }
    QString MenuOnMenuKey(QWidget* Focus) {
        Window->activateWindow();  // back from the last menu
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Focus->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), Focus);
        return MenuAfter([&] {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, {}, {});
            QApplication::sendEvent(Window->windowHandle(), &key);
        });
    }
    // Shift+F10 as the menu key, on keyboards without one.
    QString MenuOnShiftF10(QWidget* Focus) {
        Window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Focus->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), Focus);
        // Its menu comes once the key has been handled.
        return MenuAfter([&] { QTest::keyClick(Focus, Qt::Key_F10, Qt::ShiftModifier); }, 500);
    }
    static QPoint CentreOf(QWidget* Control) {
        return Control->mapTo(Control->window(), Control->rect().center());
    }

    QTemporaryDir Dir;

private:
    // What comes up within WaitMs of Action (at once when 0).
    QString MenuAfter(const std::function<void()>& Action, int WaitMs = 0) {
        QString seen = QStringLiteral("none");
        // Runs inside the window's menu (which waits for a choice), or once Action has returned.
        const auto Look = [&seen] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup) return false;
            seen = popup->objectName() == "ProfileMenu" ? QStringLiteral("window")
                   : popup->parentWidget()              ? popup->parentWidget()->objectName()
                                                        : popup->metaObject()->className();
            popup->close();
            return true;
        };
        QTimer looking;
        looking.setInterval(WaitMs > 0 ? 10 : 0);
        looking.setSingleShot(WaitMs == 0);
        QObject::connect(&looking, &QTimer::timeout, Window.get(), [&] {
            if (Look()) looking.stop();
        });
        looking.start();
        Action();
        if (WaitMs > 0)
            (void)QTest::qWaitFor([&seen] { return seen != QStringLiteral("none"); }, WaitMs);
        else
            QCoreApplication::processEvents();
        return seen;
    }
};

}  // namespace

TEST_F(WindowProfileTest, TheWindowAndTheCommandLineShareOneFormatBothWays) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());

    // Window to command line: the saved panel is what write --from writes.
    Window->ShowParams(SampleBlock());
    ASSERT_TRUE(Window->SaveProfileTo(PathOf("window.json")));
    {
        SimProcess Target({"--no-pace"});
        ASSERT_TRUE(Target.Started());
        const CliResult Write =
            RunCli({"--port", Target.Device(), "write", "--from", PathOf("window.json")});
        ASSERT_EQ(Write.Status, 0) << Write.Err.toStdString();
        EXPECT_EQ(Hex(WritesIn(Target.Received())),
                  Hex(QList<QByteArray>{WriteFrame(SampleBlock())}));
        // What read --save keeps of that module is the same file to the byte.
        const CliResult Read =
            RunCli({"--port", Target.Device(), "read", "--save", PathOf("module.json")});
        ASSERT_EQ(Read.Status, 0) << Read.Err.toStdString();
        EXPECT_EQ(ReadFile(PathOf("module.json")), ReadFile(PathOf("window.json")));
    }

    // Command line to window: read --save of another module, loaded into the panel.
    SimProcess Source({"--no-pace", "--block", BlockHex(OtherBlock())});
    ASSERT_TRUE(Source.Started());
    const CliResult Read =
        RunCli({"--port", Source.Device(), "read", "--save", PathOf("cli.json")});
    ASSERT_EQ(Read.Status, 0) << Read.Err.toStdString();
    ASSERT_TRUE(Window->LoadProfileFrom(PathOf("cli.json")));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(OtherBlock()));
    EXPECT_EQ(Text("edtFrequency"), "933.92 MHz");
    EXPECT_TRUE(Dialogs.Seen().isEmpty());
}

TEST_F(WindowProfileTest, LoadingFillsThePanelAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified());
    const int before = Sim->Received().size();
    // Identifiers and power left out: they keep what the panel shows (the module's).
    const QString profile =
        WriteFile(Dir.path(), "radio.json",
                  R"({"format_version": 1, "band_mhz": 915, "channel": 40, "rf_rate_bps": 1200,
            "baud_rate_bps": 9600, "data_bits": 8, "stop_bits": 1, "parity": "odd"})");
    ASSERT_TRUE(Window->LoadProfileFrom(profile));
    TModuleParams expected = DefaultBlock();
    expected.Band = 4;
    expected.Channel = 40;
    expected.RFDataRate = 0;
    expected.Parity = 2;
    EXPECT_EQ(BlockHex(Panel()), BlockHex(expected));
    QTest::qWait(150);  // anything sent would have arrived by now
    EXPECT_EQ(Hex(FramesAfter(before)), Hex(QList<QByteArray>{}));
    EXPECT_TRUE(Dialogs.Seen().isEmpty());
    // SET then writes what the panel shows.
    Click("btnSet");
    EXPECT_EQ(Hex(WritesIn(FramesAfter(before))), Hex(QList<QByteArray>{WriteFrame(expected)}));
}

TEST_F(WindowProfileTest, ABadProfileIsNamedAndLeavesThePanelAsItWas) {
    struct Case {
        const char* Json;
        const char* Says;  // part of the message
    };
    const Case cases[] = {
        {R"({"format_version": 1, "channel": 41})", "channel: 41 is not allowed; use 1 to 40"},
        {R"({"format_version": 1, "band_mhz": 430})",
         "band_mhz: 430 is not allowed; use 433, 470, 868 or 915"},
        {R"({"format_version": 1, "node_id": "12G4"})", "node_id: \"12G4\" is not allowed"},
        {R"({"format_version": 1, "channel": 7, "colour": "red"})",
         "\"colour\" is not a profile field"},
        {R"({"channel": 7})", "format_version is missing"},
        {R"({"format_version": 1, "channel": )", "not valid JSON"},
    };
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Window->ShowParams(SampleBlock());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        const QString path = WriteFile(Dir.path(), "bad.json", c.Json);
        const qsizetype shown = Dialogs.Seen().size();
        EXPECT_FALSE(Window->LoadProfileFrom(path));
        EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
        ASSERT_EQ(Dialogs.Seen().size(), shown + 1);
        const QString message = Dialogs.Seen().last().Text;
        EXPECT_TRUE(message.startsWith("bad.json: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Says))) << message.toStdString();
    }
    EXPECT_FALSE(Window->LoadProfileFrom(PathOf("missing.json")));
    EXPECT_TRUE(Dialogs.Seen().last().Text.startsWith("Cannot read missing.json"));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
}

TEST_F(WindowProfileTest, AListWithoutSelectionIsNotSaved) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    TModuleParams unknownRate = SampleBlock();
    unknownRate.BaudRate = 12;
    Window->ShowParams(unknownRate);
    EXPECT_FALSE(Window->SaveProfileTo(PathOf("rate.json")));
    EXPECT_EQ(Dialogs.Texts().value(0), "Select a value for Baud Rate.");
    EXPECT_FALSE(QFileInfo::exists(PathOf("rate.json")));
}

TEST_F(WindowProfileTest, ADroppedProfileLoads) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Window->ShowParams(DefaultBlock());
    Window->ShowParams(OtherBlock());
    ASSERT_TRUE(Window->SaveProfileTo(PathOf("other.json")));
    Window->ShowParams(DefaultBlock());

    // Two files, or something that is no file, are not taken.
    EXPECT_FALSE(
        Drop({QUrl::fromLocalFile(PathOf("other.json")), QUrl::fromLocalFile(PathOf("x"))}));
    EXPECT_FALSE(Drop({QUrl("https://example.com/other.json")}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(DefaultBlock()));

    EXPECT_TRUE(Drop({QUrl::fromLocalFile(PathOf("other.json"))}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(OtherBlock()));
    EXPECT_TRUE(Dialogs.Seen().isEmpty());
}

TEST_F(WindowProfileTest, CtrlSAndCtrlOAskForTheFileAndTheMenuOffersBoth) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    // The file dialog gets its file name as a user would type it.
    QString chosen;
    ModalCloser files;
    files.SetInspector([&chosen](QWidget* Modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(Modal)) dialog->selectFile(chosen);
    });

    Window->ShowParams(SampleBlock());
    chosen = PathOf("keys");  // saved with the profile's suffix
    QTest::keyClick(Find<QWidget>("btnHelp"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files.Seen().last().Title, "Save profile");
    ASSERT_TRUE(QFileInfo::exists(PathOf("keys.json")));

    Window->ShowParams(DefaultBlock());
    chosen = PathOf("keys.json");
    Window->activateWindow();  // back from the dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::keyClick(Find<QWidget>("cbxComm"), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(files.Count(), 2);
    EXPECT_EQ(files.Seen().last().Title, "Load profile");
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));

    // A right click on a panel, outside its fields, opens the window's menu.
    QStringList offered;
    QTimer::singleShot(0, [&offered] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                offered << action->text() + " " + action->shortcut().toString();
            menu->close();
        }
    });
    QWidget* panel = Find<QWidget>("p3");
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(190, 40),
                            panel->mapToGlobal(QPoint(190, 40)));
    QApplication::sendEvent(panel, &click);
    EXPECT_EQ(offered, (QStringList{"Save profile... Ctrl+S", "Load profile... Ctrl+O"}));
}

TEST_F(WindowProfileTest, TheWindowsMenuComesOnlyOutsideTheFields) {
    const char* const edits[] = {"edtModel", "edtVer", "edtNetID", "edtNodeID", "edtFrequency"};
    const char* const lists[] = {"cbxComm", "cbxBaudRate", "cbxParity",   "cbxDataBit", "cbxStop",
                                 "cbxBand", "cbxChannel",  "cbxDataRate", "cbxPower"};
    // The window's background, its panels and texts.
    const char* const outside[] = {"Image1",    "Label15", "Label14",  "Label5",   "p3",
                                   "GroupBox3", "Shape1",  "shpLight", "lblStatus"};
    // Buttons have no menu of their own; one that is switched off takes the click, as Qt's do.
    const char* const buttons[] = {"btnOpen", "btnSet", "cbAutoAdd"};
    ASSERT_NO_FATAL_FAILURE(StartModule());
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    const QPoint background(4, 4);
    ASSERT_EQ(Window->childAt(background), nullptr);

    // Port closed: the panel's fields are switched off, the port list is not; then the other way.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "port open" : "port closed");
        if (open) {
            Click("btnOpen");
            ASSERT_EQ(Status(), "Device Found!");
        }
        EXPECT_EQ(MenuOnRightClick(background), "window");
        for (const char* name : outside)
            EXPECT_EQ(MenuOnRightClick(CentreOf(Find(name))), "window") << name;
        for (const char* name : buttons) {
            QWidget* button = Find(name);
            EXPECT_EQ(MenuOnRightClick(CentreOf(button)), button->isEnabled() ? "window" : "none")
                << name;
        }
        for (const char* name : edits) {
            QWidget* edit = Find(name);
            // An edit that is switched off has no menu, and it is not the window's either.
            EXPECT_EQ(MenuOnRightClick(CentreOf(edit)), edit->isEnabled() ? name : "none") << name;
        }
        for (const char* name : lists)
            EXPECT_EQ(MenuOnRightClick(CentreOf(Find(name))), "none") << name;
    }
    // The menu key and Shift+F10: the window's menu from a button, nothing from a list.
    EXPECT_EQ(MenuOnMenuKey(Find("btnOpen")), "window");
    EXPECT_EQ(MenuOnMenuKey(Find("cbxBand")), "none");
    EXPECT_EQ(MenuOnMenuKey(Find("edtNodeID")), "edtNodeID");
    EXPECT_EQ(MenuOnShiftF10(Find("btnOpen")), "window");
    EXPECT_EQ(MenuOnShiftF10(Find("cbxBand")), "none");
    EXPECT_EQ(MenuOnShiftF10(Find("edtNodeID")), "edtNodeID");
}

namespace {

// How a profile action is asked for while READ's exchange waits for a module that does not answer.
struct DuringExchangeCase {
    const char* Name;
    const char* Shows;  // what comes up for it: a file dialog's title, a message, or "menu"
};

void PrintTo(const DuringExchangeCase& c, std::ostream* os) { *os << c.Name; }

const DuringExchangeCase DuringExchangeCases[] = {
    {"CtrlO", "Load profile"},
    {"CtrlS", "Save profile"},
    {"Menu", "menu"},
    {"DroppedFile", "Cannot read dropped.json"},
};

class ProfileDuringExchangeTest : public WindowProfileTest,
                                  public ::testing::WithParamInterface<DuringExchangeCase> {};

}  // namespace

// A file dialog, the menu or a message opened in the middle of an exchange would hold it up for as
// long as it stayed open: each waits until the exchange and its own message are over, then comes.
TEST_P(ProfileDuringExchangeTest, ComesAfterTheExchangeAndItsMessage) {
    const DuringExchangeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentified());
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    ASSERT_TRUE(Window->SaveProfileTo(PathOf("good.json")));
    ASSERT_NO_FATAL_FAILURE(ToggleAnswering());

    // What came up for the action (a file dialog by its title, the menu as "menu"), and whether
    // anything of it came before the exchange's own message.
    QStringList shown;
    bool beforeTheFailure = false;
    ModalCloser modals;
    const auto failureSeen = [&modals] {
        for (const SeenModal& m : modals.Seen())
            if (m.Text == "Operation failed!") return true;
        return false;
    };
    modals.SetInspector([&](QWidget* Modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(Modal)) {
            shown << dialog->windowTitle();
            const bool save = dialog->acceptMode() == QFileDialog::AcceptSave;
            dialog->selectFile(PathOf(save ? "saved.json" : "good.json"));
            beforeTheFailure = beforeTheFailure || !failureSeen();
        }
    });
    QTimer menuWatch;
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            if (popup->objectName() == "ProfileMenu") shown << "menu";
            beforeTheFailure = beforeTheFailure || !failureSeen();
            popup->close();
        }
    });
    menuWatch.start(10);

    During([&] { Click("btnRead"); },
           [&] {
               const QString name = QString::fromLatin1(c.Name);
               if (name == "CtrlO") {
                   QTest::keyClick(Find<QWidget>("cbxComm"), Qt::Key_O, Qt::ControlModifier);
               } else if (name == "CtrlS") {
                   QTest::keyClick(Find<QWidget>("btnHelp"), Qt::Key_S, Qt::ControlModifier);
               } else if (name == "Menu") {
                   QWidget* panel = Find<QWidget>("p3");
                   QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(190, 40),
                                           panel->mapToGlobal(QPoint(190, 40)));
                   QApplication::sendEvent(panel, &click);
               } else {
                   EXPECT_TRUE(Drop({QUrl::fromLocalFile(PathOf("dropped.json"))}));
               }
           },
           150);
    QElapsedTimer clock;
    clock.start();
    while (modals.Count() + shown.count("menu") < 2 && clock.elapsed() < 3000) QTest::qWait(20);
    QTest::qWait(100);  // a second one would have come by now

    QStringList messages;
    for (const SeenModal& m : modals.Seen())
        if (m.ClassName == "TfrmMsg") messages << m.Text;
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first().toStdString(), "Operation failed!")
        << "the exchange ended as it would have";
    EXPECT_FALSE(beforeTheFailure) << "something came up in the middle of the exchange";
    if (QString::fromLatin1(c.Shows).startsWith("Cannot read")) {
        ASSERT_EQ(messages.size(), 2) << "the dropped file is taken, once";
        EXPECT_TRUE(messages[1].startsWith(c.Shows)) << messages[1].toStdString();
    } else {
        EXPECT_EQ(shown, QStringList{c.Shows}) << "the action came, once";
        EXPECT_EQ(messages.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, ProfileDuringExchangeTest,
                         ::testing::ValuesIn(DuringExchangeCases),
                         [](const auto& info) { return std::string(info.param.Name); });
