#include "BenchWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "BenchFonts.h"
#include "RunPanel.h"
#include "TileGrid.h"
#include "WindowAccessibility.h"

namespace {

const QString STOPPING = QStringLiteral("Stopping after the modules in hand ...");
constexpr int OPEN_WIDTH = 1024, OPEN_HEIGHT = 720;
// Long enough for the counts that follow a tile's result, short enough to be heard at once.
constexpr int NOTICE_GATHER_MS = 150;

bool IsProfile(const QString& Path) {
    return QFileInfo(Path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

// Gives an empty list for null data or data without URLs, and leaves out URLs that are not local
// files, as a run needs paths it can open.
QStringList DroppedFiles(const QMimeData* Data) {
    QStringList Files;
    if (!Data || !Data->hasUrls()) return Files;
    for (const QUrl& Url : Data->urls())
        if (Url.isLocalFile()) Files << Url.toLocalFile();
    return Files;
}

}  // namespace

TBenchWindow::TBenchWindow(QWidget* Parent) : QWidget(Parent) {
    InstallWindowAccessibility();
    // Before any accessible interface of the window is made: a window to a screen reader.
    SetAccessibleRole(this, QAccessible::Window);
    FPanel = new TRunPanel(this);
    FTiles = new TTileGrid(this);
    setObjectName(QStringLiteral("benchWindow"));
    setWindowTitle(TITLE);
    setAccessibleName(TITLE);
    setFont(BenchFonts::Sized(font(), BenchFonts::TEXT_PX, false));
    setAcceptDrops(true);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(FPanel);
    Layout->addWidget(FTiles, 1);

    connect(FPanel, &TRunPanel::StartAsked, this, &TBenchWindow::Start);
    connect(FPanel, &TRunPanel::StopAsked, this, &TBenchWindow::Stop);
    connect(FTiles, &TTileGrid::Failure, this, [] { QApplication::beep(); });
    // Keys that no control of the window uses for itself (Space ticks a check box and presses a
    // button, Return presses the focused button): Ctrl+Return starts, Escape stops.
    for (const QKeySequence& Keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* StartKey = new QShortcut(Keys, this);
        connect(StartKey, &QShortcut::activated, this, [this] {
            if (!FRun) Start();
        });
    }
    auto* StopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(StopKey, &QShortcut::activated, this, &TBenchWindow::Stop);
    // A tile's new result and the counts it changed, told together once both have come.
    FNotice.setSingleShot(true);
    FNotice.setInterval(NOTICE_GATHER_MS);
    connect(FTiles, &TTileGrid::Result, this, [this](int, const QString& Words) {
        FNoticeResults << Words;
        FNotice.start();
    });
    connect(&FNotice, &QTimer::timeout, this, &TBenchWindow::TellResults);
    FitToScreen();
}

void TBenchWindow::TellResults() {
    if (FNoticeResults.isEmpty()) return;
    AnnounceToScreenReaders(this,
                            QStringLiteral("%1. %2.").arg(FNoticeResults.join(QStringLiteral(". ")),
                                                          FPanel->CountsText()));
    FNoticeResults.clear();
}

// The size it opens at fits the screen's work area; its minimum is what its fields need.
void TBenchWindow::FitToScreen() {
    const QScreen* Screen = screen();
    if (!Screen) return;
    // The window manager's title bar and borders, as far as they can be known before it is shown.
    const int Border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int Title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect Area = Screen->availableGeometry();
    const QSize Free = Area.size() - QSize(2 * Border, Title + 2 * Border);
    resize(QSize(OPEN_WIDTH, OPEN_HEIGHT).boundedTo(Free).expandedTo(minimumSizeHint()));
    move(Area.left() + qMax(0, (Area.width() - width()) / 2), Area.top());
}

TBenchWindow::~TBenchWindow() = default;

void TBenchWindow::StartWith(const QStringList& Arguments) {
    if (Arguments.size() <= 1) return;
    // The fields keep what was given, also when it is refused, so that it can be mended there.
    QCommandLineParser Given;
    AddRunOptions(Given);
    Given.parse(Arguments);
    FPanel->Fill(Given);
    const TRunOptionsResult Options = ParseRunOptions(Arguments);
    if (!Options.Settings) {
        FPanel->ShowFieldsMessage(Options.Error);
        return;
    }
    Start();
}

bool TBenchWindow::Start() {
    if (FRun) return false;
    const TRunOptionsResult Options = ParseRunOptions(FPanel->Arguments());
    if (!Options.Settings) {
        FPanel->ShowFieldsMessage(Options.Error);
        return false;
    }
    TRunSettings Settings = *Options.Settings;
    // A password typed for this database before is used again while the window lives.
    if (!Settings.Database.isEmpty() && Settings.Database == FPasswordFor)
        Settings.DatabasePassword = FPassword;
    for (;;) {
        if (StartRun(Settings)) return true;
        if (!FNeedsPassword) return false;
        bool Given = false;
        const QString Password = QInputDialog::getText(
            this, TITLE,
            QStringLiteral("The database (%1) asks for a password, and the password file holds "
                           "none for it. The password, kept only while this window is open:")
                .arg(Settings.Database),
            QLineEdit::Password, QString(), &Given);
        if (!Given) return false;
        Settings.DatabasePassword = Password;
        FPassword = Password;
        FPasswordFor = Settings.Database;
    }
}

bool TBenchWindow::StartRun(const TRunSettings& Settings) {
    FNeedsPassword = false;
    FPanel->ShowMessage(QString());
    FPanel->ShowSummary({});
    FTiles->Clear();
    FRun = new TProductionRun(Settings, this);
    connect(FRun, &TProductionRun::StationChanged, FTiles, &TTileGrid::Show);
    connect(FRun, &TProductionRun::CountsChanged, FPanel, &TRunPanel::ShowCounts);
    connect(FRun, &TProductionRun::Notice, FPanel, &TRunPanel::ShowMessage);
    connect(FRun, &TProductionRun::Finished, this, &TBenchWindow::OnFinished);
    FPanel->SetRunning(true);
    if (!FRun->Start()) {
        FPanel->SetRunning(false);
        FPanel->ShowMessage(FRun->StartError());
        FNeedsPassword = FRun->StartNeedsPassword();
        delete FRun;
        FRun = nullptr;
        return false;
    }
    return true;
}

void TBenchWindow::Stop() {
    if (!FRun) return;
    // Stop switched off would hand its focus to the next control; it waits, unseen and unheard,
    // for Start to come back.
    if (focusWidget() == FPanel->StopButton()) FocusParking(this)->setFocus(Qt::OtherFocusReason);
    FPanel->StopButton()->setEnabled(false);
    FPanel->ShowMessage(STOPPING);
    FRun->RequestStop();
}

void TBenchWindow::Interrupt(const QString& Reason) {
    // Set before anything else: OnFinished reads it to close the window, and closeEvent reads it
    // to leave out the question.
    FCloseWhenFinished = true;
    if (!FRun) {
        close();
        return;
    }
    FRun->Interrupt(Reason);
}

void TBenchWindow::OnFinished(int ExitStatus) {
    if (!FRun) return;
    const QStringList Summary = FRun->SummaryLines();
    FPanel->ShowSummary(Summary);
    // A sighted user sees the run end: Start comes back and the summary appears.
    TellResults();
    if (!Summary.isEmpty())
        AnnounceToScreenReaders(
            this, QStringLiteral("Summary of the run: %1").arg(Summary.join(QLatin1Char(' '))));
    FRun->deleteLater();
    FRun = nullptr;
    if (FPanel->Message() == STOPPING) FPanel->ShowMessage(QString());
    FPanel->SetRunning(false);
    emit RunFinished(ExitStatus);
    if (FCloseWhenFinished) close();
}

bool TBenchWindow::AskToStopAndClose() {
    QMessageBox Ask(QMessageBox::Question, TITLE,
                    QStringLiteral("A run is going on. Stop it and close the window?\n\nThe "
                                   "modules in hand are finished and recorded first."),
                    QMessageBox::NoButton, this);
    QPushButton* StopAndClose =
        Ask.addButton(QStringLiteral("Stop and close"), QMessageBox::AcceptRole);
    StopAndClose->setObjectName(QStringLiteral("stopAndClose"));
    QPushButton* GoOn = Ask.addButton(QStringLiteral("Go on"), QMessageBox::RejectRole);
    // Both Enter and Escape mean "Go on", so a stray key does not end a run.
    Ask.setDefaultButton(GoOn);
    Ask.setEscapeButton(GoOn);
    Ask.exec();
    return Ask.clickedButton() == StopAndClose;
}

void TBenchWindow::closeEvent(QCloseEvent* Event) {
    if (!FRun) {
        Event->accept();
        return;
    }
    Event->ignore();
    // Once the window is due to close after the run, further attempts to close it are ignored
    // without asking again.
    if (FCloseWhenFinished || !AskToStopAndClose()) return;
    FCloseWhenFinished = true;
    Stop();
}

void TBenchWindow::dragEnterEvent(QDragEnterEvent* Event) {
    if (!FRun && !DroppedFiles(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

// A JSON file is a profile, anything else a plan.
void TBenchWindow::dropEvent(QDropEvent* Event) {
    if (FRun) return;
    // Files are taken in order, so one drop can fill both fields, and of two profiles the later
    // one stays.
    for (const QString& File : DroppedFiles(Event->mimeData())) {
        if (IsProfile(File))
            FPanel->SetProfile(File);
        else
            FPanel->SetPlan(File);
    }
    Event->acceptProposedAction();
}
