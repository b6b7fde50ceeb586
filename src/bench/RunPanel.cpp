#include "RunPanel.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <iterator>
#include <utility>

#include "BenchFonts.h"

namespace {

// The grid's row of the message line, below the figures; the summary's is the next.
constexpr int MESSAGE_ROW = 7;

}  // namespace
#include "WindowAccessibility.h"

TRunPanel::TRunPanel(QWidget* Parent) : QWidget(Parent) {
    auto* Grid = new QGridLayout(this);
    Grid->setContentsMargins(0, 0, 0, 0);
    FPorts = Field(QStringLiteral("ports"), QStringLiteral("&Ports"),
                   QStringLiteral("Port names (COM1) or device paths, a space between two; a "
                                  "glob such as /dev/serial/by-id/* takes every adapter found"),
                   0, 0);
    Grid->addWidget(FPorts, 0, 1, 1, 7);

    FProfile =
        Field(QStringLiteral("profile"), QStringLiteral("P&rofile"),
              QStringLiteral("The profile every module gets (JSON); drop a file here"), 1, 0);
    FPlan =
        Field(QStringLiteral("plan"), QStringLiteral("Pl&an"),
              QStringLiteral("Values per module (CSV), one row a module; drop a file here"), 1, 4);
    FNodeId = Field(QStringLiteral("nodeId"), QStringLiteral("First &node id"),
                    QStringLiteral("The first module's node id, 4 hexadecimal digits"), 2, 0);
    FCount = Field(QStringLiteral("count"), QStringLiteral("&Count"),
                   QStringLiteral("How many modules to program; empty: until Stop (or the "
                                  "plan's rows)"),
                   2, 4);
    FLog = Field(QStringLiteral("log"), QStringLiteral("&Log"),
                 QStringLiteral("The record of the run (CSV), one row per module"), 3, 0);
    FNodeId->setMaxLength(4);
    FCount->setMaxLength(6);

    const auto Chooser = [this, Grid](const QString& Name, const QString& For, QLineEdit* Into,
                                      const QString& Filter, bool Save, int Row,
                                      int Column) -> QPushButton* {
        auto* Button = new QPushButton(QStringLiteral("Choose..."), this);
        Button->setObjectName(Name);
        Button->setAccessibleName(QStringLiteral("Choose the %1 file").arg(For));
        connect(Button, &QPushButton::clicked, this, [this, Into, For, Filter, Save] {
            Choose(Into, QStringLiteral("The %1").arg(For), Filter, Save);
        });
        Grid->addWidget(Button, Row, Column);
        FLocked << Button;
        PressOnReturn(Button);
        return Button;
    };
    Grid->addWidget(FProfile, 1, 1, 1, 2);
    QPushButton* ChooseProfile =
        Chooser(QStringLiteral("chooseProfile"), QStringLiteral("profile"), FProfile,
                QStringLiteral("Profiles (*.json);;All files (*)"), false, 1, 3);
    Grid->addWidget(FPlan, 1, 5, 1, 2);
    QPushButton* ChoosePlan = Chooser(QStringLiteral("choosePlan"), QStringLiteral("plan"), FPlan,
                                      QStringLiteral("Plans (*.csv);;All files (*)"), false, 1, 7);
    Grid->addWidget(FNodeId, 2, 1, 1, 3);
    Grid->addWidget(FCount, 2, 5, 1, 3);
    Grid->addWidget(FLog, 3, 1, 1, 2);
    QPushButton* ChooseLog = Chooser(QStringLiteral("chooseLog"), QStringLiteral("log"), FLog,
                                     QStringLiteral("Records (*.csv);;All files (*)"), true, 3, 3);
    FResume = new QCheckBox(QStringLiteral("Resu&me from the log"), this);
    FResume->setObjectName(QStringLiteral("resume"));
    FResume->setAccessibleName(QStringLiteral("Resume from the log"));
    FResume->setToolTip(QStringLiteral(
        "Go on with the run that the log records: its node ids and plan rows are not given again"));
    Grid->addWidget(FResume, 3, 4, 1, 4);
    FLocked << FResume;

    // A run shared by several benches: the database that keeps it and the run's name there.
    FDatabase = Field(QStringLiteral("database"), QStringLiteral("&Database"),
                      QStringLiteral("A run shared with other benches: the PostgreSQL database, as "
                                     "a libpq connection string (host=... dbname=...), a "
                                     "postgresql:// address or a service name; the password comes "
                                     "from the password file, or is asked. Empty: this bench "
                                     "alone"),
                      4, 0);
    FRunName = Field(QStringLiteral("runName"), QStringLiteral("R&un"),
                     QStringLiteral("The run's name in the database: the first bench stores its "
                                    "settings, every other bench must bring the same"),
                     4, 4);
    Grid->addWidget(FDatabase, 4, 1, 1, 3);
    Grid->addWidget(FRunName, 4, 5, 1, 3);

    auto* Actions = new QHBoxLayout;
    FStart = new QPushButton(QStringLiteral("Start"), this);
    FStop = new QPushButton(QStringLiteral("Stop"), this);
    FStart->setObjectName(QStringLiteral("start"));
    FStop->setObjectName(QStringLiteral("stop"));
    FStart->setAccessibleName(QStringLiteral("Start"));
    FStop->setAccessibleName(QStringLiteral("Stop"));
    FStart->setToolTip(QStringLiteral("Start the run (Ctrl+Return)"));
    FStop->setToolTip(QStringLiteral("Stop after the modules in hand (Escape)"));
    for (QPushButton* Button : {FStart, FStop}) {
        Button->setFont(BenchFonts::Sized(Button->font(), BenchFonts::FIGURE_PX, true));
        Button->setMinimumWidth(140);
        Actions->addWidget(Button);
        PressOnReturn(Button);
    }
    connect(FStart, &QPushButton::clicked, this, &TRunPanel::StartAsked);
    connect(FStop, &QPushButton::clicked, this, &TRunPanel::StopAsked);
    // The figures' and the message's texts say what they are: a screen reader reads them as
    // their names.
    // They are reached by Tab, and never widen the window as their figures grow: they have a row
    // of their own beneath Start and Stop, where each wraps at its share of the width.
    auto* Figures = new QHBoxLayout;
    const auto Figure = [this, Figures](const QString& Name) {
        auto* Label = new QLabel(this);
        Label->setObjectName(Name);
        Label->setFont(BenchFonts::Sized(Label->font(), BenchFonts::FIGURE_PX, true));
        Label->setTextFormat(Qt::PlainText);
        Label->setWordWrap(true);
        Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        Label->setFocusPolicy(Qt::TabFocus);
        if (Figures->count() > 0) Figures->addSpacing(24);
        Figures->addWidget(Label, 1);
        return Label;
    };
    FCounts = Figure(QStringLiteral("counts"));
    FIds = Figure(QStringLiteral("ids"));
    FNext = Figure(QStringLiteral("next"));
    FRunCounts = Figure(QStringLiteral("runCounts"));
    FRunCounts->hide();
    Actions->addStretch();
    Grid->addLayout(Actions, 5, 0, 1, 8);
    Grid->addLayout(Figures, MESSAGE_ROW - 1, 0, 1, 8);

    // The message line and the summary are made when first shown (MessageLine(), Summary()):
    // the message's colour, a style sheet, brings Qt's style sheet machinery, and the summary a
    // text document, some 1 MB and a share of the start between them that a run without a
    // message or a summary never needs.

    ShowCounts(TRunCounts{});
    SetRunning(false);

    // Tab follows the layout: each Choose... right after its field, the counts after Stop.
    // (The summary, when made, comes after Next.)
    QWidget* const Order[] = {FPorts, FProfile, ChooseProfile, FPlan,   ChoosePlan, FNodeId,
                              FCount, FLog,     ChooseLog,     FResume, FDatabase,  FRunName,
                              FStart, FStop,    FCounts,       FIds,    FNext};
    for (std::size_t i = 1; i < std::size(Order); ++i) setTabOrder(Order[i - 1], Order[i]);

    // A message about the fields goes once they are mended, or tells what is wrong now.
    for (QLineEdit* Edit : {FPorts, FProfile, FPlan, FNodeId, FCount, FLog})
        connect(Edit, &QLineEdit::textChanged, this, &TRunPanel::CheckAgain);
    connect(FResume, &QCheckBox::toggled, this, &TRunPanel::CheckAgain);
}

void TRunPanel::CheckAgain() {
    if (!FMessageIsAboutFields || !FStart->isEnabled()) return;
    const TRunOptionsResult Options = ParseRunOptions(Arguments());
    // Shown as it is now, not told at each key: the user is typing.
    Show(Options.Settings ? QString() : Options.Error, false);
    FMessageIsAboutFields = Options.Settings == std::nullopt;
}

QLineEdit* TRunPanel::Field(const QString& Name, const QString& Label, const QString& Tip, int Row,
                            int Column) {
    auto* Grid = static_cast<QGridLayout*>(layout());
    auto* Caption = new QLabel(Label, this);
    auto* Edit = new QLineEdit(this);
    Edit->setObjectName(Name);
    Caption->setBuddy(Edit);
    Edit->setAccessibleName(QString(Label).remove(QLatin1Char('&')));
    Edit->setToolTip(Tip);
    // The clear button only shows while the field holds text, and its icon costs a search of the
    // desktop's icon theme per field (on X some 7 ms): it is made when the field first gets text,
    // and for text given before the window is first painted (the command line's), after that.
    connect(Edit, &QLineEdit::textChanged, this, [this, Edit](const QString& Text) {
        if (Text.isEmpty() || Edit->isClearButtonEnabled()) return;
        if (FPainted)
            Edit->setClearButtonEnabled(true);
        else if (!FClearLater.contains(Edit))
            FClearLater << Edit;
    });
    Grid->addWidget(Caption, Row, Column);
    FLocked << Edit;
    return Edit;
}

void TRunPanel::Choose(QLineEdit* Into, const QString& Title, const QString& Filter, bool Save) {
    const FocusComesBack FocusBack;  // on its Choose... button, however the dialog closes
    // The log is appended to, never overwritten: choosing an existing one asks nothing.
    const QString Path =
        Save ? QFileDialog::getSaveFileName(this, Title, Into->text(), Filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite)
             : QFileDialog::getOpenFileName(this, Title, Into->text(), Filter);
    if (Path.isEmpty()) return;
    Into->setText(Path);
    // A sighted user sees the field take the file as the dialog closes.
    AnnounceToScreenReaders(window(), QStringLiteral("%1: %2.").arg(Into->accessibleName(), Path));
}

QStringList TRunPanel::Arguments() const {
    QStringList Arguments{QCoreApplication::applicationFilePath()};
    for (const QString& Port : FPorts->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        Arguments << QStringLiteral("--port") << Port;
    const auto Option = [&Arguments](const char* Name, const QLineEdit* Edit) {
        const QString Value = Edit->text().trimmed();
        if (!Value.isEmpty()) Arguments << QLatin1String("--") + QLatin1String(Name) << Value;
    };
    Option("from", FProfile);
    Option("plan", FPlan);
    Option("node-id", FNodeId);
    Option("count", FCount);
    Option("log", FLog);
    if (FResume->isChecked()) Arguments << QStringLiteral("--resume");
    Option("db", FDatabase);
    Option("run", FRunName);
    if (!FBenchName.isEmpty()) Arguments << QStringLiteral("--bench") << FBenchName;
    return Arguments;
}

void TRunPanel::Fill(const QCommandLineParser& Options) {
    FPorts->setText(Options.values(QStringLiteral("port")).join(QLatin1Char(' ')));
    FProfile->setText(Options.value(QStringLiteral("from")));
    FPlan->setText(Options.value(QStringLiteral("plan")));
    FNodeId->setText(Options.value(QStringLiteral("node-id")));
    FCount->setText(Options.value(QStringLiteral("count")));
    FLog->setText(Options.value(QStringLiteral("log")));
    FResume->setChecked(Options.isSet(QStringLiteral("resume")));
    FDatabase->setText(Options.value(QStringLiteral("db")));
    FRunName->setText(Options.value(QStringLiteral("run")));
    FBenchName = Options.value(QStringLiteral("bench"));
}

void TRunPanel::SetProfile(const QString& Path) { FProfile->setText(Path); }
void TRunPanel::SetPlan(const QString& Path) { FPlan->setText(Path); }

void TRunPanel::SetRunning(bool Running) {
    // The focus on a control that is locked now goes to the one to use instead (Stop during a
    // run, Start after it), not to whatever comes next.
    QWidget* Focused = window()->focusWidget();
    const bool Moves =
        Focused && (Focused == FStart || Focused == FStop || Focused == FocusParking(window()) ||
                    (Running && FLocked.contains(Focused)));
    QPushButton* Next = Running ? FStop : FStart;
    Next->setEnabled(true);
    if (Moves) Next->setFocus(Qt::OtherFocusReason);
    for (QWidget* Widget : FLocked) Widget->setEnabled(!Running);
    (Running ? FStart : FStop)->setEnabled(false);
    if (Running && FSummary) FSummary->hide();
}

void TRunPanel::ShowCounts(const TRunCounts& Counts) {
    QString Text =
        QStringLiteral("%1 programmed, %2 failed").arg(Counts.Programmed).arg(Counts.Failed);
    if (Counts.Already > 0) Text += QStringLiteral(", %1 already").arg(Counts.Already);
    if (Counts.Count) Text += QStringLiteral(" (%1 of %2)").arg(Counts.Done).arg(*Counts.Count);
    FCounts->setText(Text);
    FIds->setText(
        QStringLiteral("Ids used: %1")
            .arg(Counts.NodeIdRanges.isEmpty() ? QStringLiteral("none") : Counts.NodeIdRanges));
    FNext->setText(
        QStringLiteral("Next: %1")
            .arg(Counts.NextNodeId.isEmpty() ? QStringLiteral("none") : Counts.NextNodeId));
    // A shared run: beside this bench's counts, the run's across its benches.
    FRunCounts->setVisible(Counts.Shared);
    FRunCounts->setText(QStringLiteral("Run: %1 programmed, %2 failed on all benches")
                            .arg(Counts.RunProgrammed)
                            .arg(Counts.RunFailed));
}

namespace {

// The command line's options as the window calls them: its fields' names.
QString InWindowWords(QString Text) {
    // The ports are given in one field, and the window reads no port from the environment.
    static const QRegularExpression NoPort(
        QStringLiteral("use --port COMn or --port DEVICE, once per port, or set \\w+"));
    Text.replace(NoPort, QStringLiteral("give one or more in \"Ports\""));
    static const std::pair<const char*, const char*> Fields[] = {{"port", "Ports"},
                                                                 {"from", "Profile"},
                                                                 {"plan", "Plan"},
                                                                 {"node-id", "First node id"},
                                                                 {"count", "Count"},
                                                                 {"log", "Log"},
                                                                 {"resume", "Resume from the log"},
                                                                 {"db", "Database"},
                                                                 {"run", "Run"}};
    for (const auto& [Option, Field] : Fields) {
        // "--from FILE", "--port COMn or --port DEVICE", "--count": the field by its name.
        const QRegularExpression Named(QStringLiteral("--%1(?: [A-Z][A-Za-z.]*)?(?![\\w-])")
                                           .arg(QRegularExpression::escape(QLatin1String(Option))));
        Text.replace(Named, QStringLiteral("\"%1\"").arg(QLatin1String(Field)));
    }
    return Text;
}

}  // namespace

void TRunPanel::ShowMessage(const QString& Text) {
    FMessageIsAboutFields = false;
    Show(Text, true);
}

void TRunPanel::Show(const QString& Text, bool Tell) {
    const QString Shown = InWindowWords(Text);
    // Told again when asked again (Start refused twice for the same reason), but not shown anew.
    if (Tell && !Shown.isEmpty()) AnnounceToScreenReaders(window(), Shown);
    if (Shown == Message()) return;
    MessageLine()->setText(Shown);
    FMessage->setVisible(!Shown.isEmpty());
}

void TRunPanel::ShowFieldsMessage(const QString& Text) {
    ShowMessage(Text);
    FMessageIsAboutFields = !Text.isEmpty();
}

QString TRunPanel::CountsText() const { return FCounts->text(); }

QString TRunPanel::Message() const { return FMessage ? FMessage->text() : QString(); }

QLabel* TRunPanel::MessageLine() {
    if (!FMessage) {
        FMessage = new QLabel(this);
        FMessage->setObjectName(QStringLiteral("message"));
        FMessage->setTextFormat(Qt::PlainText);
        FMessage->setWordWrap(true);
        FMessage->setFont(BenchFonts::Sized(FMessage->font(), BenchFonts::DETAIL_PX, true));
        FMessage->setStyleSheet(QStringLiteral("color: #b71c1c"));
        FMessage->hide();
        static_cast<QGridLayout*>(layout())->addWidget(FMessage, MESSAGE_ROW, 0, 1, 8);
    }
    return FMessage;
}

QPlainTextEdit* TRunPanel::Summary() {
    if (!FSummary) {
        FSummary = new QPlainTextEdit(this);
        FSummary->setObjectName(QStringLiteral("summary"));
        FSummary->setAccessibleName(QStringLiteral("Summary of the run"));
        FSummary->setReadOnly(true);
        FSummary->setMaximumHeight(140);
        FSummary->hide();
        static_cast<QGridLayout*>(layout())->addWidget(FSummary, MESSAGE_ROW + 1, 0, 1, 8);
        setTabOrder(FNext, FSummary);
    }
    return FSummary;
}

void TRunPanel::ShowSummary(const QStringList& Lines) {
    if (!FSummary && Lines.isEmpty()) return;
    Summary()->setPlainText(Lines.join(QLatin1Char('\n')));
    FSummary->setVisible(!Lines.isEmpty());
}

bool TRunPanel::event(QEvent* Event) {
    if (Event->type() == QEvent::Paint && !FPainted) {
        FPainted = true;
        // Once the whole window's first paint is over.
        QTimer::singleShot(0, this, [this] {
            for (QLineEdit* Edit : std::exchange(FClearLater, {}))
                if (!Edit->text().isEmpty()) Edit->setClearButtonEnabled(true);
        });
    }
    return QWidget::event(Event);
}
