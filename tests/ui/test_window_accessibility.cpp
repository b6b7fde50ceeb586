// What the window tells a screen reader, read in-process through Qt's accessibility interfaces:
// every field and list by the name of its label, the port list with its device, the lamp by its
// state, the message dialog with its text. (Through the accessibility bus itself: tests/a11y.)
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <utility>

#include "LinkLabel.h"
#include "MakerData.h"
#include "ModalCloser.h"
#include "UMsg.h"
#include "WindowAccessibility.h"
#include "test_connection_fixture.h"

namespace {

QAccessibleInterface* AccessibleOf(QObject* Object) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(Object);
    EXPECT_NE(found, nullptr);
    return found;
}

QString AccessibleText(QObject* Object, QAccessible::Text What = QAccessible::Name) {
    QAccessibleInterface* found = AccessibleOf(Object);
    return found ? found->text(What) : QString();
}

using WindowAccessibility = ConnectionTest;

}  // namespace

TEST_F(WindowAccessibility, EveryFieldAndListIsNamedByItsLabel) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    struct Row {
        const char* Control;
        QAccessible::Role Role;
        const char* Name;
        const char* Label;  // the label whose buddy it is, or nullptr
    };
    const Row rows[] = {
        {"edtModel", QAccessible::EditableText, "Model", "Label1"},
        {"edtVer", QAccessible::EditableText, "Version", "Label2"},
        {"edtNetID", QAccessible::EditableText, "Net ID", "Label3"},
        {"edtNodeID", QAccessible::EditableText, "Node ID", "Label4"},
        {"cbAutoAdd", QAccessible::CheckBox, "Auto add 1", nullptr},
        {"cbxBaudRate", QAccessible::ComboBox, "Baud rate", "Label5"},
        {"cbxParity", QAccessible::ComboBox, "Parity", "Label6"},
        {"cbxDataBit", QAccessible::ComboBox, "Data bits", "Label7"},
        {"cbxStop", QAccessible::ComboBox, "Stop bits", "Label8"},
        {"cbxBand", QAccessible::ComboBox, "Band", "Label9"},
        {"cbxChannel", QAccessible::ComboBox, "Channel", "Label10"},
        {"cbxDataRate", QAccessible::ComboBox, "Data rate", "Label11"},
        {"cbxPower", QAccessible::ComboBox, "Power", "Label12"},
        {"edtFrequency", QAccessible::EditableText, "Frequency", "Label13"},
        {"cbxComm", QAccessible::ComboBox, "Port", nullptr},
        {"shpLight", QAccessible::Graphic, "Port closed", nullptr},
        {"Panel6", QAccessible::StatusBar, "Status", nullptr},
        {"btnOpen", QAccessible::Button, "OPEN", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Control);
        QWidget* control = Find(row.Control);
        QAccessibleInterface* found = AccessibleOf(control);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->role(), row.Role);
        EXPECT_EQ(found->text(QAccessible::Name), QString::fromLatin1(row.Name));
        if (row.Label) {
            EXPECT_EQ(Find<QLabel>(row.Label)->buddy(), control);
        }
    }

    // A list reads its current item as its value and its text, and keeps its name when it changes.
    auto* band = Find<QComboBox>("cbxBand");
    band->setCurrentIndex(2);
    QAccessibleInterface* list = AccessibleOf(band);
    EXPECT_EQ(list->text(QAccessible::Name), "Band");
    EXPECT_EQ(list->text(QAccessible::Value), "868");
    ASSERT_NE(list->textInterface(), nullptr);
    EXPECT_EQ(list->textInterface()->text(0, list->textInterface()->characterCount()), "868");
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->childCount(), 4) << "its items";
    // The port list's description is the device the selected entry opens.
    auto* port = Find<QComboBox>("cbxComm");
    EXPECT_EQ(AccessibleText(port, QAccessible::Description), "/dev/ttyUSB3");
    port->setCurrentIndex(24);
    EXPECT_EQ(AccessibleText(port, QAccessible::Description), "/dev/ttyS4");
    // The status line is the status bar's one label, read by its text.
    EXPECT_EQ(AccessibleOf(Find("Panel6"))->childCount(), 1);
    EXPECT_EQ(AccessibleText(Find("lblStatus")), "Device Not Found !");
}

// A screen reader reads a text field by the runs of its text attributes: each run must reach the
// text's end (a run that ends where it starts left the last character unread), and the word or
// line at the end of the text is there to be asked for.
TEST_F(WindowAccessibility, ATextFieldIsReadWholeAndSelectedWhole) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    auto* netId = Find<QLineEdit>("edtNetID");
    netId->setText("0A1B2C3D");
    netId->selectAll();
    for (const char* name : {"edtNetID", "edtFrequency", "edtModel"}) {
        SCOPED_TRACE(name);
        auto* edit = Find<QLineEdit>(name);
        QAccessibleInterface* found = AccessibleOf(edit);
        ASSERT_NE(found, nullptr);
        QAccessibleTextInterface* text = found->textInterface();
        ASSERT_NE(text, nullptr);
        const int count = text->characterCount();
        ASSERT_EQ(count, edit->text().size());
        EXPECT_EQ(text->text(0, count), edit->text());
        for (int offset = 0; offset < count; ++offset) {
            int start = -1, end = -1;
            text->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << "at " << offset;
            EXPECT_EQ(end, count) << "at " << offset;
        }
        int start = -1, end = -1;
        EXPECT_EQ(text->textAtOffset(count - 1, QAccessible::LineBoundary, &start, &end),
                  edit->text());
        EXPECT_EQ(text->textAtOffset(count, QAccessible::WordBoundary, &start, &end), "");
        EXPECT_EQ(start, count);
        EXPECT_EQ(end, count);
        EXPECT_EQ(found->state().readOnly, edit->isReadOnly());
        EXPECT_EQ(found->state().editable, !edit->isReadOnly());
    }
    QAccessibleTextInterface* text = AccessibleOf(netId)->textInterface();
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(text->text(start, end), "0A1B2C3D");
    EXPECT_TRUE(AccessibleOf(netId)->state().selected);
}

TEST_F(WindowAccessibility, TheLampIsNamedByTheStateItShows) {
    ASSERT_NO_FATAL_FAILURE(StartModule({QStringLiteral("--silent")}));
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    QWidget* lamp = Find("shpLight");
    EXPECT_EQ(AccessibleText(lamp), "Port closed");
    Click("btnOpen");
    ASSERT_EQ(View(), NotIdentifiedView);
    EXPECT_EQ(AccessibleText(lamp), "Port open, no module");
    ToggleAnswering();
    Click("btnOpen");  // CLOSE
    Click("btnOpen");  // OPEN again, now answered
    ASSERT_EQ(View(), IdentifiedView);
    EXPECT_EQ(AccessibleText(lamp), "Module found");
    ASSERT_NO_FATAL_FAILURE(HoldTicks());
    ToggleAnswering();
    Window->Timer1Timer();  // the module has gone quiet
    EXPECT_EQ(View().Button, "OPEN");
    EXPECT_EQ(AccessibleText(lamp), "Port closed");
}

// A message dialog is an alert, whose label a screen reader reads whatever its length (a dialog's
// label of fewer than three words Orca leaves unread): the message is read once, and what only a
// screen reader is told comes with it in the label's name.
TEST_F(WindowAccessibility, TheMessageDialogIsReadOnceWithWhatItTells) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    struct Case {
        QString Told;
        QString Label;
    };
    const Case cases[] = {{QString(), QStringLiteral("Operation failed!")},
                          {QStringLiteral("Node ID now 0125."),
                           QStringLiteral("Operation failed! Node ID now 0125.")}};
    for (const Case& c : cases) {
        QString description, label, shown;
        QAccessible::Role role = QAccessible::NoRole;
        Dialogs.WhileNextShown([&] {
            if (auto* dialog = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget())) {
                role = AccessibleOf(dialog)->role();
                description = AccessibleText(dialog, QAccessible::Description);
                label = AccessibleText(dialog->lblMsg());
                shown = dialog->lblMsg()->text();
            }
        });
        Window->ShowMsg(QStringLiteral("Operation failed!"), c.Told);
        EXPECT_EQ(role, QAccessible::AlertMessage);
        EXPECT_EQ(label, c.Label) << c.Told.toStdString();
        EXPECT_EQ(description, QString()) << "read beside the label";
        EXPECT_EQ(shown, "Operation failed!");
    }
}

// Whatever a screen reader can land on in the window says what it is: every accessible object
// below the window, down to the lists' items, has a name; the lamp's rim, a decoration, is not
// among them at all.
TEST_F(WindowAccessibility, NothingInTheWindowIsUnnamed) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    QStringList unnamed;
    QList<QObject*> reached;
    // Each object as the path of its widgets' names and roles, for the failure's message.
    std::function<void(QAccessibleInterface*, const QString&)> walk =
        [&](QAccessibleInterface* Parent, const QString& Path) {
            for (int i = 0; i < Parent->childCount(); ++i) {
                QAccessibleInterface* found = Parent->child(i);
                ASSERT_NE(found, nullptr) << Path.toStdString() << " child " << i;
                EXPECT_EQ(Parent->indexOfChild(found), i) << Path.toStdString();
                // A list's items are no objects of their own.
                QObject* object = found->object();
                const QString where =
                    QStringLiteral("%1/%2 (role %3)")
                        .arg(Path, object ? object->objectName() : QString::number(i))
                        .arg(int(found->role()), 0, 16);
                if (found->text(QAccessible::Name).trimmed().isEmpty()) unnamed << where;
                if (object) reached << object;
                walk(found, where);
            }
        };
    walk(AccessibleOf(Window.get()), QStringLiteral("TfrmMain"));
    EXPECT_TRUE(unnamed.isEmpty()) << "unnamed: " << unnamed.join(", ").toStdString();
    EXPECT_FALSE(reached.contains(Find("Shape1")));
    // The walk went everywhere: into the panels, the group boxes and the lists.
    for (const char* name :
         {"shpLight", "btnOpen", "edtModel", "cbAutoAdd", "edtFrequency", "lblStatus"})
        EXPECT_TRUE(reached.contains(Find(name))) << name;
    EXPECT_TRUE(reached.contains(Find<QComboBox>("cbxPower")->view()));

    // Named for what they are, in roles that say it.
    const std::pair<const char*, QString> named[] = {
        {"Image1", MakerNameEnglish + " logo"}, {"p1", "Module"}, {"Panel2", "Connection"}};
    for (const auto& [control, name] : named)
        EXPECT_EQ(AccessibleText(Find(control)), name) << control;
    EXPECT_EQ(AccessibleOf(Find("Image1"))->role(), QAccessible::Graphic);
    EXPECT_EQ(AccessibleOf(Find("Panel2"))->role(), QAccessible::Grouping);
    EXPECT_EQ(AccessibleText(Find<QComboBox>("cbxBand")->view()), "Band");
}

namespace {

// What the window announced to screen readers, oldest first.
QStringList Announced(QWidget* Window) {
    QStringList told;
    for (QWidget* notice : Window->findChildren<QWidget*>(QStringLiteral("screenReaderNotice"))) {
        QAccessibleInterface* found = QAccessible::queryAccessibleInterface(notice);
        EXPECT_EQ(found ? found->role() : QAccessible::NoRole, QAccessible::Notification);
        told << notice->accessibleName();
    }
    return told;
}

void Focus(QWidget* Control) {
    Control->activateWindow();
    Control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([Control] { return Control->hasFocus(); }));
}

}  // namespace

// Each command pressed from the keyboard (Space, Return, its shortcut) keeps the focus on its
// button, also across the message dialog it shows; the shortcuts change no caption.
TEST_F(WindowAccessibility, TheFocusStaysOnTheButtonPressedFromTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified());
    struct Case {
        const char* Button;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Dialog;  // the message it shows, or nullptr
    };
    const Case cases[] = {
        {"btnRead", Qt::Key_Space, Qt::NoModifier, nullptr},
        {"btnRead", Qt::Key_Return, Qt::NoModifier, nullptr},
        {"btnSet", Qt::Key_Space, Qt::NoModifier, "Successfully set!"},
        {"btnSet", Qt::Key_Enter, Qt::KeypadModifier, "Successfully set!"},
        {"btnSet", Qt::Key_S, Qt::AltModifier, "Successfully set!"},
        {"btnDefault", Qt::Key_Return, Qt::NoModifier, "Default parameters successfully!"},
        {"btnDefault", Qt::Key_D, Qt::AltModifier, "Default parameters successfully!"},
        {"btnOpen", Qt::Key_Return, Qt::NoModifier, nullptr},  // CLOSE
        {"btnOpen", Qt::Key_O, Qt::AltModifier, nullptr},      // OPEN again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Button) + " " +
                     QKeySequence(c.Key | c.Modifiers).toString().toStdString());
        auto* button = Find<QPushButton>(c.Button);
        ASSERT_NO_FATAL_FAILURE(Focus(button));
        const qsizetype shown = Dialogs.Texts().size();
        const QString before = button->text();
        QTest::keyClick(QApplication::focusWidget(), c.Key, c.Modifiers);
        if (c.Dialog) {
            ASSERT_EQ(Dialogs.Texts().size(), shown + 1);
            EXPECT_EQ(Dialogs.Texts().last(), c.Dialog);
        } else {
            EXPECT_EQ(Dialogs.Texts().size(), shown);
        }
        if (qstrcmp(c.Button, "btnOpen") == 0) {
            EXPECT_NE(button->text(), before) << "OPEN and CLOSE swap";
        }
        // The window's own focus: what has the focus when the window is active again (offscreen,
        // a closed dialog leaves no window active).
        EXPECT_EQ(Window->focusWidget(), button)
            << "the focus is on "
            << (Window->focusWidget() ? Window->focusWidget()->objectName().toStdString()
                                      : std::string("nothing"));
    }
    const QStringList captions{"SET", "READ", "DEFAULT", "HELP"};
    QStringList shown;
    for (const char* name : {"btnSet", "btnRead", "btnDefault", "btnHelp"})
        shown << Find<QPushButton>(name)->text();
    EXPECT_EQ(shown, captions);
}

// Tab reaches the two web links after the buttons, and Return on a link opens it as a click does.
TEST_F(WindowAccessibility, TheLinksAreReachedByTabAfterTheButtons) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    ASSERT_NO_FATAL_FAILURE(Focus(Find("btnHelp")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Find("Label14"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Find("Label23"));
    QSignalSpy opened(Find<LinkLabel>("Label23"), &LinkLabel::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(opened.wait(2000));
    EXPECT_EQ(opened.size(), 1);
}

// What changes without the user's doing is told, once: OPEN's outcome (every time, also when it
// is the same), READ done, the module going away as where it ends (the port closed with it), not
// each step; the presence check's ticks that change nothing are not told.
TEST_F(WindowAccessibility, ChangesOfTheStatusAndTheLampAreAnnouncedOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Announced(Window.get()).isEmpty(); }));
    EXPECT_EQ(Announced(Window.get()), QStringList{"Device Found! Module found."});
    Window->Timer1Timer();
    Window->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(Announced(Window.get()).size(), 1) << "ticks that change nothing";
    // READ pressed is told as done (OPEN's own read was not: OPEN told its outcome).
    Click("btnRead");
    EXPECT_EQ(Announced(Window.get()),
              (QStringList{"Device Found! Module found.", "Parameters read."}));
    Sim.reset();  // unplugged
    ASSERT_TRUE(QTest::qWaitFor([this] { return Announced(Window.get()).size() > 2; }));
    QTest::qWait(50);  // anything told after it
    EXPECT_EQ(Status(), "Device Not Found!");
    EXPECT_EQ(Announced(Window.get()),
              (QStringList{"Device Found! Module found.", "Parameters read.",
                           "Device Not Found! Port closed."}));
}

// After a file dialog, however it closed, the focus is back on the control it was opened from;
// a saved or loaded profile is told, as a sighted user sees the dialog close on it.
TEST_F(WindowAccessibility, AFileDialogGivesTheFocusBackAndASavedOrLoadedProfileIsTold) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.json"));
    ModalCloser modals;
    modals.SetInspector([&path](QWidget* Modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(Modal)) dialog->selectFile(path);
    });
    auto* help = Find<QPushButton>("btnHelp");
    ASSERT_NO_FATAL_FAILURE(Focus(help));
    Window->SaveProfileClick();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(Window->focusWidget(), help);
    EXPECT_TRUE(Announced(Window.get()).contains("Profile saved as bench.json."))
        << Announced(Window.get()).join(" | ").toStdString();
    auto* port = Find<QComboBox>("cbxComm");
    port->setFocus(Qt::OtherFocusReason);
    Window->LoadProfileClick();
    EXPECT_EQ(Window->focusWidget(), port);
    EXPECT_TRUE(Announced(Window.get()).contains("Profile bench.json loaded."))
        << Announced(Window.get()).join(" | ").toStdString();
}

// A hidden text (the bench's database password, asked in an input dialog that hides its field's
// text only after making it) reaches a screen reader only as the field shows it: its text and its
// state. (Each change typed is masked on its way to the accessibility bus as well; offscreen no
// bus takes the changes, so that part is seen only with a screen reader.)
TEST(HiddenText, ReachesAScreenReaderOnlyAsItsMaskingCharacters) {
    InstallWindowAccessibility();
    QInputDialog dialog;
    dialog.setTextValue(QString());
    auto* edit = dialog.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QAccessibleInterface* field = AccessibleOf(edit);  // made while the text still shows
    ASSERT_NE(field, nullptr);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.show();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("secret"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    ASSERT_EQ(edit->text(), "secre");
    const QString shown = edit->displayText();
    ASSERT_EQ(shown.size(), 5);
    ASSERT_FALSE(shown.contains(QLatin1Char('s')));
    EXPECT_TRUE(field->state().passwordEdit);
    EXPECT_EQ(field->text(QAccessible::Value), shown);
    ASSERT_NE(field->textInterface(), nullptr);
    EXPECT_EQ(field->textInterface()->characterCount(), 5);
    EXPECT_EQ(field->textInterface()->text(0, 5), shown);
}
