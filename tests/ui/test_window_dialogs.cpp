// The parameter control group, the message dialog and the program's error report.
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <stdexcept>

#include "LinkLabel.h"
#include "ModalCloser.h"
#include "ReportingErrors.h"
#include "TApplication.h"
#include "UMsg.h"
#include "test_window_fixture.h"

// Runs the switch on and then off. Each name is looked up on the live window, so a renamed control
// fails here as well.
TEST_F(WindowTest, EnableParamControlsSwitchesTheGroupAndTheirDirectChildren) {
    const char* group[] = {"p1", "p2", "p3", "p4", "btnSet", "btnRead", "btnDefault"};
    const char* outside[] = {"btnOpen",   "cbxComm", "btnHelp",   "GroupBox1", "GroupBox2",
                             "GroupBox3", "Panel6",  "lblStatus", "Label14",   "Label23"};
    const char* childrenOfP2[] = {"Label3", "Label4", "edtNetID", "edtNodeID", "cbAutoAdd"};

    // Switching on first makes the later switch off a real change, since a field such as edtNetID
    // starts out disabled when the window is created.
    Window->EnableParamControls(true);
    for (const char* name : group) EXPECT_TRUE(Get(name)->isEnabled()) << name;
    for (const char* name : childrenOfP2) EXPECT_TRUE(Get(name)->isEnabled()) << name;

    Window->EnableParamControls(false);
    for (const char* name : group) EXPECT_FALSE(Get(name)->isEnabled()) << name;
    for (const char* name : outside) EXPECT_TRUE(Get(name)->isEnabled()) << name;
    // The children are switched themselves, not only through their panel: labels draw grayed.
    for (const char* name : childrenOfP2) EXPECT_FALSE(Get(name)->isEnabledTo(Get("p2"))) << name;
    // A widget's palette reports the Disabled group once the widget is disabled, and that group is
    // what a label takes its gray text from.
    EXPECT_EQ(Get("Label3")->palette().currentColorGroup(), QPalette::Disabled);
}

// The nesting used is GroupBox1, then p2, then edtNetID. isEnabledTo ignores the state of the
// named ancestor itself, so it tells a widget switched off directly from one that only follows a
// disabled parent.
TEST_F(WindowTest, SetControlEnabledVisitsDirectChildrenOnly) {
    Window->SetControlEnabled(Get("GroupBox1"), false);
    EXPECT_FALSE(Get("GroupBox1")->isEnabled());
    EXPECT_FALSE(Get("p2")->isEnabledTo(Get("GroupBox1")));
    // A grandchild is left to follow its parent.
    Window->SetControlEnabled(Get("GroupBox1"), true);
    EXPECT_TRUE(Get("GroupBox1")->isEnabled());
    EXPECT_TRUE(Get("p2")->isEnabled());
    // The call with true reached p2 but not edtNetID, whose own disabled flag still holds although
    // both of its ancestors are enabled again.
    EXPECT_FALSE(Get("edtNetID")->isEnabled());  // still off from window creation
    EXPECT_FALSE(Get("edtNetID")->isEnabledTo(Get("p2")));
}

TEST_F(WindowTest, MessageDialogShowsTheTextCaptionedWithTheModel) {
    auto* model = Get<QLineEdit>("edtModel");
    struct Row {
        const char* Model;
        const char* Text;
    };
    // The empty model is the edge case: the caption must then be empty too, with no fallback
    // title.
    const Row rows[] = {{"KV-100", "Successfully set!"}, {"", "Default parameters successfully!"}};
    for (const Row& row : rows) {
        model->setText(row.Model);
        // A new closer for each row starts its count at zero, so the check for exactly one dialog
        // holds per row.
        ModalCloser closer;
        // A failing ASSERT inside the inspector leaves only the lambda, so this flag, set on its
        // last line, proves that the inspector ran to its end.
        bool checked = false;
        closer.SetInspector([&](QWidget* w) {
            auto* dialog = qobject_cast<TfrmMsg*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isModal());
            EXPECT_EQ(dialog->parentWidget(), Window.get());
            EXPECT_EQ(dialog->size(), QSize(362, 142));
            const QPoint offset = dialog->geometry().center() - Window->geometry().center();
            // The horizontal and vertical distances are added: 25 and 15 give 40 and pass, 30 and
            // 15 give 45 and fail.
            EXPECT_LE(offset.manhattanLength(), 40) << offset.x() << "," << offset.y();
            checked = true;
        });
        Window->ShowMsg(row.Text);
        ASSERT_EQ(closer.Count(), 1);
        EXPECT_TRUE(checked);
        EXPECT_EQ(closer.Seen()[0].ClassName, "TfrmMsg");
        EXPECT_EQ(closer.Seen()[0].Title, row.Model);
        EXPECT_EQ(closer.Seen()[0].Text, row.Text);
        // The dialog is gone once it has been closed.
        EXPECT_TRUE(Window->findChildren<TfrmMsg*>().isEmpty());
    }
}

TEST_F(WindowTest, ShowFailedAndTheOkButton) {
    Get<QLineEdit>("edtModel")->setText("KV-100");
    // QPointer turns null when its object is destroyed, which is how the last check sees that the
    // dialog was deleted and not just hidden.
    QPointer<TfrmMsg> shown;
    // Queued before ShowFailed, which blocks while the dialog is up, so this runs inside the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget());
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown->lblMsg()->text(), "Operation failed!");
        QTest::mouseClick(shown->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        EXPECT_EQ(shown->result(), QDialog::Accepted);
    });
    ModalCloser fallback(2000);  // so that a failed check above cannot hang the test
    Window->ShowFailed();
    // Zero means that the click on Button1 ended the dialog and the fallback never had to step in.
    EXPECT_EQ(fallback.Count(), 0);
    EXPECT_TRUE(shown.isNull());
}

namespace {

// Throws from its event handler, the way a failing conversion or automation call would.
class Thrower : public QObject {
public:
    // The three event types stand for a standard exception, a thrown value that carries no
    // message, and a normal event that is merely counted.
    bool event(QEvent* Event) override {
        if (Event->type() == QEvent::User) throw std::runtime_error("the module said no");
        if (Event->type() == QEvent::User + 1) throw 42;
        if (Event->type() == QEvent::User + 2) ++Handled;
        return QObject::event(Event);
    }
    int Handled = 0;
};

}  // namespace

TEST(ErrorReport, ExceptionLeavingAHandlerIsShownAndTheProgramGoesOn) {
    // A plain Qt application object does not turn an exception into a message box, so the test
    // first makes sure that the right class is running.
    ASSERT_NE(qobject_cast<TApplication*>(QCoreApplication::instance()), nullptr);
    Thrower thrower;
    ModalCloser closer;
    // Posted events wait in the queue until the event loop runs, which happens in WaitForCount
    // below. The third one is handled only if the loop outlives both exceptions.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 2)));
    ASSERT_TRUE(closer.WaitForCount(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return thrower.Handled == 1; }, 10000));

    // Events go on while a report is shown, so the second report may come up over the first.
    QStringList texts;
    for (const SeenModal& seen : closer.Seen()) {
        EXPECT_EQ(seen.ClassName, "QMessageBox");
        EXPECT_EQ(seen.Title, "Pelliwend");
        texts << seen.Text;
    }
    EXPECT_TRUE(texts.contains("the module said no")) << qPrintable(texts.join(" | "));
    EXPECT_TRUE(texts.contains("An unknown error occurred.")) << qPrintable(texts.join(" | "));
}

// What a handler's body throws is reported at the handler's own boundary, and nothing leaves it.
TEST(ErrorReport, HandlerBoundaryReportsWhatItsBodyThrows) {
    // Here each report is closed before ReportingErrors returns, so the two boxes are seen in call
    // order and can be checked by index.
    ModalCloser closer;
    EXPECT_NO_THROW(ReportingErrors([] { throw std::invalid_argument("'12GZ' is not valid"); }));
    EXPECT_NO_THROW(ReportingErrors([] { throw 42; }));
    int ran = 0;
    // A body that throws nothing runs once and adds no box, so the count below stays at two.
    EXPECT_NO_THROW(ReportingErrors([&] { ++ran; }));

    EXPECT_EQ(ran, 1);
    ASSERT_EQ(closer.Count(), 2);
    EXPECT_EQ(closer.Seen()[0].ClassName, "QMessageBox");
    EXPECT_EQ(closer.Seen()[0].Title, "Pelliwend");
    EXPECT_EQ(closer.Seen()[0].Text, "'12GZ' is not valid");
    EXPECT_EQ(closer.Seen()[1].Text, "An unknown error occurred.");
}

TEST(ErrorReport, IsACriticalBoxWithOk) {
    ModalCloser closer;
    closer.SetInspector([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    });
    TApplication::ShowErrorReport("text");
    EXPECT_EQ(closer.Count(), 1);
}

TEST(LinkLabelWidget, ClickEmitsClickedOnlyForTheLeftButtonInside) {
    LinkLabel label;
    label.setText("example.com");
    label.resize(120, 20);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QSignalSpy clicked(&label, &LinkLabel::clicked);
    // Without a position, mouseClick hits the centre of the widget, so both clicks land inside the
    // label and differ only in the button. One signal from two clicks is the expected result.
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}
