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
#include <QShortcut>
#include <QVBoxLayout>

#include "BenchFonts.h"
#include "RunPanel.h"
#include "TileGrid.h"

namespace {

const QString STOPPING = QStringLiteral("Stopping after the modules in hand ...");

bool IsProfile(const QString& Path) {
    return QFileInfo(Path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

QStringList DroppedFiles(const QMimeData* Data) {
    QStringList Files;
    if (!Data || !Data->hasUrls()) return Files;
    for (const QUrl& Url : Data->urls())
        if (Url.isLocalFile()) Files << Url.toLocalFile();
    return Files;
}

}  // namespace

TBenchWindow::TBenchWindow(QWidget* Parent)
    : QWidget(Parent), FPanel(new TRunPanel(this)), FTiles(new TTileGrid(this)) {
    setObjectName(QStringLiteral("benchWindow"));
    setWindowTitle(TITLE);
    setAccessibleName(TITLE);
    setFont(BenchFonts::Sized(font(), BenchFonts::TEXT_PX, false));
    setAcceptDrops(true);
    resize(1024, 720);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(FPanel);
    Layout->addWidget(FTiles, 1);

    connect(FPanel, &TRunPanel::StartAsked, this, &TBenchWindow::Start);
    connect(FPanel, &TRunPanel::StopAsked, this, &TBenchWindow::Stop);
    connect(FTiles, &TTileGrid::Failure, this, [] { QApplication::beep(); });
    // Space in a text field types a space; everywhere else it starts or stops the run.
    auto* Space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(Space, &QShortcut::activated, this, &TBenchWindow::StartOrStop);
}

TBenchWindow::~TBenchWindow() = default;

void TBenchWindow::StartWith(const QStringList& Arguments) {
    if (Arguments.size() <= 1) return;
    const TRunOptionsResult Options = ParseRunOptions(Arguments);
    if (!Options.Settings) {
        FPanel->ShowMessage(Options.Error);
        return;
    }
    QCommandLineParser Given;
    AddRunOptions(Given);
    Given.parse(Arguments);
    FPanel->Fill(Given);
    Start();
}

bool TBenchWindow::Start() {
    if (FRun) return false;
    const TRunOptionsResult Options = ParseRunOptions(FPanel->Arguments());
    if (!Options.Settings) {
        FPanel->ShowMessage(Options.Error);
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
    FPanel->StopButton()->setEnabled(false);
    FPanel->ShowMessage(STOPPING);
    FRun->RequestStop();
}

void TBenchWindow::Interrupt(const QString& Reason) {
    FCloseWhenFinished = true;
    if (!FRun) {
        close();
        return;
    }
    FRun->Interrupt(Reason);
}

void TBenchWindow::StartOrStop() {
    if (FRun)
        Stop();
    else
        Start();
}

void TBenchWindow::OnFinished(int ExitStatus) {
    if (!FRun) return;
    FPanel->ShowSummary(FRun->SummaryLines());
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
    for (const QString& File : DroppedFiles(Event->mimeData())) {
        if (IsProfile(File))
            FPanel->SetProfile(File);
        else
            FPanel->SetPlan(File);
    }
    Event->acceptProposedAction();
}
