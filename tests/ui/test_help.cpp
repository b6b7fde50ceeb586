// HELP and the two web links, on the real window offscreen, clicked and pressed by a screen
// reader. A recording opener stands in for the system's viewer and browser, so no test starts one.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <ostream>

#include "MakerData.h"
#include "SimProcess.h"
#include "UMainForm.h"
#include "UrlOpener.h"
#include "protocol.h"

namespace {

struct OpenRequest {
    QUrl Url;
    bool OpenButtonEnabled;  // false while OPEN/CLOSE's handler runs, that is while it exchanges
};

// What a modal window showed before the watcher closed it.
struct SeenBox {
    QString ClassName;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    // The window's OPEN/CLOSE button then: disabled while its handler runs, and so all the while a
    // dialog opened inside that handler is up.
    bool OpenButtonEnabled = false;
};

// Closes every modal window that comes up while it lives, also inside nested event loops, and
// records what it showed.
class ModalWatcher {
public:
    ModalWatcher() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(20);
    }
    const QList<SeenBox>& Seen() const { return FSeen; }

private:
    void Poll() {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal) return;
        SeenBox Box{QString::fromLatin1(Modal->metaObject()->className()), Modal->windowTitle(),
                    QString(), QMessageBox::NoIcon};
        if (const QWidget* Parent = Modal->parentWidget()) {
            if (const auto* Open = Parent->findChild<QPushButton*>(QStringLiteral("btnOpen")))
                Box.OpenButtonEnabled = Open->isEnabled();
        }
        if (auto* Message = qobject_cast<QMessageBox*>(Modal)) {
            Box.Text = Message->text();
            Box.Icon = Message->icon();
        } else {
            for (const QLabel* Label : Modal->findChildren<QLabel*>()) Box.Text += Label->text();
        }
        FSeen << Box;
        if (auto* Dialog = qobject_cast<QDialog*>(Modal)) {
            Dialog->accept();
        } else {
            Modal->close();
        }
    }

    QTimer FTimer;
    QList<SeenBox> FSeen;
};

// The document HELP must ask for: the running program's file name plus ".pdf", in its directory.
QUrl ManualUrl() {
    const QFileInfo Program(QCoreApplication::applicationFilePath());
    return QUrl::fromLocalFile(
        QDir(Program.absolutePath()).filePath(Program.fileName() + QStringLiteral(".pdf")));
}

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPrevious = SetUrlOpener([this](const QUrl& Url) {
            Requests.push_back({Url, Find<QPushButton>("btnOpen")->isEnabled()});
            return OpenerAnswer;
        });
        Window = std::make_unique<TfrmMain>();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }

    void TearDown() override {
        Window.reset();
        SetUrlOpener(FPrevious);
    }

    template <typename T>
    T* Find(const char* Name) {
        T* Widget = Window ? Window->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
        if (!Widget) ADD_FAILURE() << "no " << Name << " in the window";
        return Widget;
    }

    QString Status() { return Find<QLabel>("lblStatus")->text(); }

    // A simulated module on COM1 of a private ports directory.
    void AttachModule(const QStringList& Options) {
        Sim = std::make_unique<SimProcess>(Options);
        ASSERT_TRUE(Sim->Started()) << "pelliwend-sim did not start";
        Ports.Link(1, Sim->Device());
    }

    void ClickOpen() { QTest::mouseClick(Find<QPushButton>("btnOpen"), Qt::LeftButton); }

    void ClickHelp() { QTest::mouseClick(Find<QPushButton>("btnHelp"), Qt::LeftButton); }

    // Lets events run until Done (a dialog shown, a request made; a generous while at most), then
    // a while longer, so that one more that would come up has come up too. What came due
    // meanwhile runs at the end, also when a busy machine stalled the test past that while.
    static void Settle(const std::function<bool()>& Done, int AfterMs = 300) {
        const QDeadlineTimer Due(10000);
        while (!Done() && !Due.hasExpired()) QTest::qWait(20);
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < AfterMs) QTest::qWait(20);
        QCoreApplication::processEvents();
    }
    static void Settle(const ModalWatcher& Watcher, int Count) {
        Settle([&] { return Watcher.Seen().size() >= Count; });
    }

    std::vector<OpenRequest> Requests;
    bool OpenerAnswer = true;
    TempPorts Ports;
    std::unique_ptr<SimProcess> Sim;
    std::unique_ptr<TfrmMain> Window;

private:
    UrlOpener FPrevious;
};

std::vector<QUrl> Urls(const std::vector<OpenRequest>& Requests) {
    std::vector<QUrl> Result;
    for (const OpenRequest& Each : Requests) Result.push_back(Each.Url);
    return Result;
}

}  // namespace

// --- HELP --------------------------------------------------------------------------------------

TEST_F(HelpTest, HelpAsksForTheManualBesideTheProgramWhileClosed) {
    ASSERT_EQ(Find<QPushButton>("btnOpen")->text(), QStringLiteral("OPEN"));
    ASSERT_TRUE(Find<QPushButton>("btnHelp")->isEnabled());

    ClickHelp();

    ASSERT_EQ(Requests.size(), 1u);
    const QUrl Asked = Requests[0].Url;
    EXPECT_EQ(Asked, ManualUrl());
    EXPECT_TRUE(Asked.isLocalFile());
    EXPECT_EQ(QFileInfo(Asked.toLocalFile()).absolutePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    EXPECT_TRUE(Asked.toLocalFile().endsWith(QStringLiteral(".pdf")));
}

TEST_F(HelpTest, HelpAsksForTheManualWhileOpenWithASilentModule) {
    AttachModule({QStringLiteral("--silent")});
    ClickOpen();
    ASSERT_EQ(Find<QPushButton>("btnOpen")->text(), QStringLiteral("CLOSE"));
    ASSERT_EQ(Status(), QStringLiteral("Device Not Found!"));
    ASSERT_TRUE(Find<QPushButton>("btnHelp")->isEnabled());

    ClickHelp();

    EXPECT_EQ(Urls(Requests), std::vector<QUrl>{ManualUrl()});
}

TEST_F(HelpTest, HelpAsksForTheManualWhileTheModuleIsIdentified) {
    ModalWatcher Watcher;  // a failed read would show a dialog; the test must not hang on it
    AttachModule({QStringLiteral("--no-pace")});
    ClickOpen();
    ASSERT_EQ(Status(), QStringLiteral("Device Found!"));
    ASSERT_TRUE(Find<QPushButton>("btnHelp")->isEnabled());

    ClickHelp();
    ClickHelp();

    EXPECT_EQ(Urls(Requests), (std::vector<QUrl>{ManualUrl(), ManualUrl()}));
    EXPECT_TRUE(Watcher.Seen().isEmpty());
}

TEST_F(HelpTest, HelpWorksWhileAnExchangeWaits) {
    AttachModule({QStringLiteral("--silent")});
    bool HelpWasEnabled = false;
    // OPEN's identify exchange waits about half a second for the silent module; HELP is clicked in
    // the middle of that wait.
    QTimer::singleShot(100, Window.get(), [&] {
        HelpWasEnabled = Find<QPushButton>("btnHelp")->isEnabled();
        ClickHelp();
    });
    ClickOpen();

    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Url, ManualUrl());
    EXPECT_FALSE(Requests[0].OpenButtonEnabled) << "HELP ran after OPEN's exchange, not during it";
    EXPECT_TRUE(HelpWasEnabled);
    EXPECT_EQ(Find<QPushButton>("btnOpen")->text(), QStringLiteral("CLOSE"));
    EXPECT_EQ(Status(), QStringLiteral("Device Not Found!"));
}

// The message HELP shows when no program takes the manual: the path, as the system writes it, with
// the line breaks it may wrap at taken out.
QString PathIn(const QString& Message) {
    QString Text = Message;
    Text.remove(QChar(0x200B));
    return Text.mid(Text.indexOf('\n') + 1);
}

TEST_F(HelpTest, HelpThatCannotOpenTheManualSaysWhereItIs) {
    OpenerAnswer = false;
    ModalWatcher Watcher;
    const QString StatusBefore = Status();
    const QString Manual = QDir::toNativeSeparators(ManualUrl().toLocalFile());
    ASSERT_FALSE(QFileInfo::exists(Manual)) << "no manual beside a test program";

    ClickHelp();
    Settle(Watcher, 1);

    EXPECT_EQ(Urls(Requests), std::vector<QUrl>{ManualUrl()});
    ASSERT_EQ(Watcher.Seen().size(), 1);
    EXPECT_EQ(Watcher.Seen()[0].ClassName, "TfrmMsg");
    EXPECT_TRUE(Watcher.Seen()[0].Text.startsWith("The manual is missing:"))
        << Watcher.Seen()[0].Text.toStdString();
    EXPECT_EQ(PathIn(Watcher.Seen()[0].Text), Manual);
    EXPECT_EQ(Status(), StatusBefore);

    // There, but no program for it.
    QFile File(Manual);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    const auto Remove = qScopeGuard([&File] { File.remove(); });
    ClickHelp();
    Settle(Watcher, 2);
    ASSERT_EQ(Watcher.Seen().size(), 2);
    EXPECT_TRUE(Watcher.Seen()[1].Text.startsWith("No program could open the manual:"))
        << Watcher.Seen()[1].Text.toStdString();
    EXPECT_EQ(PathIn(Watcher.Seen()[1].Text), Manual);
}

// HELP clicked while OPEN's identification waits for a silent module: the message comes once
// OPEN has ended, never in the middle of its exchange.
TEST_F(HelpTest, HelpRefusedWhileAnExchangeWaitsSaysSoAfterIt) {
    OpenerAnswer = false;
    AttachModule({QStringLiteral("--silent")});
    ModalWatcher Watcher;
    QTimer::singleShot(100, Window.get(), [&] { ClickHelp(); });
    ClickOpen();
    Settle(Watcher, 1);

    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_FALSE(Requests[0].OpenButtonEnabled) << "HELP asked during the exchange";
    ASSERT_EQ(Watcher.Seen().size(), 1);
    EXPECT_EQ(PathIn(Watcher.Seen()[0].Text), QDir::toNativeSeparators(ManualUrl().toLocalFile()));
    EXPECT_TRUE(Watcher.Seen()[0].OpenButtonEnabled) << "the message came up while OPEN still ran";
}

// --- Web links ---------------------------------------------------------------------------------

struct LinkCase {
    const char* Label;
    QString Address;  // the maker's data; the label shows it as its caption
    void (TfrmMain::*Handler)();
};

void PrintTo(const LinkCase& Case, std::ostream* Out) { *Out << Case.Label; }

class LinkTest : public HelpTest, public ::testing::WithParamInterface<LinkCase> {};

// The program's error report, and nothing else, came up and named Address.
static void ExpectOneErrorReportNaming(const ModalWatcher& Watcher, const QString& Address) {
    ASSERT_EQ(Watcher.Seen().size(), 1);
    const SeenBox& Report = Watcher.Seen()[0];
    EXPECT_EQ(Report.ClassName, QStringLiteral("QMessageBox"));
    EXPECT_EQ(Report.Title, QStringLiteral("Pelliwend"));
    EXPECT_EQ(Report.Icon, QMessageBox::Critical);
    EXPECT_TRUE(Report.Text.contains(Address)) << Report.Text.toStdString();
}

TEST_P(LinkTest, EachClickAsksForTheAddressOnce) {
    const LinkCase& Case = GetParam();
    QLabel* Label = Find<QLabel>(Case.Label);
    ASSERT_EQ(Label->text(), Case.Address);

    QTest::mouseClick(Label, Qt::LeftButton);
    QTest::mouseClick(Label, Qt::LeftButton);

    const QUrl Expected = QUrl::fromUserInput(Case.Address);
    EXPECT_EQ(Urls(Requests), (std::vector<QUrl>{Expected, Expected}));
    ASSERT_FALSE(Requests.empty());
    EXPECT_FALSE(Requests[0].Url.scheme().isEmpty()) << "a browser needs a scheme";
    EXPECT_TRUE(Requests[0].Url.isValid());
}

TEST_P(LinkTest, RefusedAddressGoesToTheErrorReportAndChangesNothingElse) {
    const LinkCase& Case = GetParam();
    OpenerAnswer = false;
    ModalWatcher Watcher;
    TModuleParams Before{};
    Window->CollectParams(Before);
    const QString StatusBefore = Status();

    QTest::mouseClick(Find<QLabel>(Case.Label), Qt::LeftButton);
    Settle(Watcher, 1);

    EXPECT_EQ(Requests.size(), 1u);
    ExpectOneErrorReportNaming(Watcher, Case.Address);

    TModuleParams After{};
    Window->CollectParams(After);
    EXPECT_EQ(ParamsToBytes(After), ParamsToBytes(Before));
    EXPECT_EQ(Status(), StatusBefore);
    EXPECT_EQ(Find<QPushButton>("btnOpen")->text(), QStringLiteral("OPEN"));
    EXPECT_TRUE(Window->isVisible());

    // The next click asks again: a refusal leaves nothing behind.
    OpenerAnswer = true;
    QTest::mouseClick(Find<QLabel>(Case.Label), Qt::LeftButton);
    EXPECT_EQ(Requests.size(), 2u);
}

// The report comes from inside the click handler: nothing is thrown back into the toolkit that
// called it.
TEST_P(LinkTest, RefusalIsReportedWithoutLeavingTheHandler) {
    const LinkCase& Case = GetParam();
    OpenerAnswer = false;
    ModalWatcher Watcher;

    EXPECT_NO_THROW((Window.get()->*Case.Handler)());

    ExpectOneErrorReportNaming(Watcher, Case.Address);
}

// A screen reader meets each label as a link in the window's accessible tree (not by Tab), reads
// its text and the address it opens, and presses it: the same request as a click.
TEST_P(LinkTest, ScreenReaderReadsTheLinkAndItsPressOpensTheAddressAsAClickDoes) {
    const LinkCase& Case = GetParam();
    QLabel* Label = Find<QLabel>(Case.Label);
    QAccessibleInterface* Link = QAccessible::queryAccessibleInterface(Label);
    ASSERT_NE(Link, nullptr);
    const QUrl Expected = QUrl::fromUserInput(Case.Address);

    EXPECT_EQ(Link->role(), QAccessible::Link);
    EXPECT_EQ(Link->text(QAccessible::Name), Case.Address);
    EXPECT_EQ(Link->text(QAccessible::Description), Expected.toString());
    EXPECT_TRUE(Link->state().linked);
    QAccessibleInterface* Frame = QAccessible::queryAccessibleInterface(Window.get());
    EXPECT_GE(Frame->indexOfChild(Link), 0) << "among the window's accessible children";
    EXPECT_EQ(Link->parent(), Frame);

    QAccessibleActionInterface* Actions = Link->actionInterface();
    ASSERT_NE(Actions, nullptr);
    EXPECT_EQ(Actions->actionNames().value(0), QAccessibleActionInterface::pressAction())
        << "the first action, the one a screen reader takes for activating";
    Actions->doAction(QAccessibleActionInterface::pressAction());
    Actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Requests.empty()) << "the press returns to the screen reader before it opens";
    Settle([&] { return Requests.size() >= 2; }, 100);

    EXPECT_EQ(Urls(Requests), (std::vector<QUrl>{Expected, Expected}));
}

TEST_P(LinkTest, RefusedAddressPressedByAScreenReaderGoesToTheErrorReport) {
    const LinkCase& Case = GetParam();
    OpenerAnswer = false;
    ModalWatcher Watcher;
    QAccessibleInterface* Link = QAccessible::queryAccessibleInterface(Find<QLabel>(Case.Label));
    ASSERT_NE(Link, nullptr);
    ASSERT_NE(Link->actionInterface(), nullptr);

    Link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Watcher.Seen().isEmpty()) << "the report must not hold up the screen reader's call";
    Settle(Watcher, 1);

    EXPECT_EQ(Requests.size(), 1u);
    ExpectOneErrorReportNaming(Watcher, Case.Address);
}

INSTANTIATE_TEST_SUITE_P(
    MakerLinks, LinkTest,
    ::testing::Values(LinkCase{"Label14", MakerWebAddress, &TfrmMain::Label14Click},
                      LinkCase{"Label23", MakerShopAddress, &TfrmMain::Label23Click}),
    [](const ::testing::TestParamInfo<LinkCase>& Info) { return std::string(Info.param.Label); });
