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

#include "BenchFonts.h"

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
                                      const QString& Filter, bool Save, int Row, int Column) {
        auto* Button = new QPushButton(QStringLiteral("Choose..."), this);
        Button->setObjectName(Name);
        Button->setAccessibleName(QStringLiteral("Choose the %1 file").arg(For));
        connect(Button, &QPushButton::clicked, this, [this, Into, For, Filter, Save] {
            Choose(Into, QStringLiteral("The %1").arg(For), Filter, Save);
        });
        Grid->addWidget(Button, Row, Column);
        FLocked << Button;
    };
    Grid->addWidget(FProfile, 1, 1, 1, 2);
    Chooser(QStringLiteral("chooseProfile"), QStringLiteral("profile"), FProfile,
            QStringLiteral("Profiles (*.json);;All files (*)"), false, 1, 3);
    Grid->addWidget(FPlan, 1, 5, 1, 2);
    Chooser(QStringLiteral("choosePlan"), QStringLiteral("plan"), FPlan,
            QStringLiteral("Plans (*.csv);;All files (*)"), false, 1, 7);
    Grid->addWidget(FNodeId, 2, 1, 1, 3);
    Grid->addWidget(FCount, 2, 5, 1, 3);
    Grid->addWidget(FLog, 3, 1, 1, 2);
    Chooser(QStringLiteral("chooseLog"), QStringLiteral("log"), FLog,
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
    FStart->setToolTip(QStringLiteral("Start the run (Space)"));
    FStop->setToolTip(QStringLiteral("Stop after the modules in hand (Space)"));
    for (QPushButton* Button : {FStart, FStop}) {
        Button->setFont(BenchFonts::Sized(Button->font(), BenchFonts::FIGURE_PX, true));
        Button->setMinimumWidth(140);
        Actions->addWidget(Button);
    }
    connect(FStart, &QPushButton::clicked, this, &TRunPanel::StartAsked);
    connect(FStop, &QPushButton::clicked, this, &TRunPanel::StopAsked);
    // The figures' and the message's texts say what they are: a screen reader reads them as
    // their names.
    const auto Figure = [this, Actions](const QString& Name) {
        auto* Label = new QLabel(this);
        Label->setObjectName(Name);
        Label->setFont(BenchFonts::Sized(Label->font(), BenchFonts::FIGURE_PX, true));
        Label->setTextFormat(Qt::PlainText);
        Actions->addSpacing(24);
        Actions->addWidget(Label);
        return Label;
    };
    FCounts = Figure(QStringLiteral("counts"));
    FIds = Figure(QStringLiteral("ids"));
    FNext = Figure(QStringLiteral("next"));
    FRunCounts = Figure(QStringLiteral("runCounts"));
    FRunCounts->hide();
    Actions->addStretch();
    Grid->addLayout(Actions, 5, 0, 1, 8);

    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("message"));
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setFont(BenchFonts::Sized(FMessage->font(), BenchFonts::DETAIL_PX, true));
    FMessage->setStyleSheet(QStringLiteral("color: #b71c1c"));
    FMessage->hide();
    Grid->addWidget(FMessage, 6, 0, 1, 8);

    FSummary = new QPlainTextEdit(this);
    FSummary->setObjectName(QStringLiteral("summary"));
    FSummary->setAccessibleName(QStringLiteral("Summary of the run"));
    FSummary->setReadOnly(true);
    FSummary->setMaximumHeight(140);
    FSummary->hide();
    Grid->addWidget(FSummary, 7, 0, 1, 8);

    ShowCounts(TRunCounts{});
    SetRunning(false);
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
    // desktop's icon theme per field: it is made when the field first gets text.
    connect(Edit, &QLineEdit::textChanged, Edit, [Edit](const QString& Text) {
        if (!Text.isEmpty() && !Edit->isClearButtonEnabled()) Edit->setClearButtonEnabled(true);
    });
    Grid->addWidget(Caption, Row, Column);
    FLocked << Edit;
    return Edit;
}

void TRunPanel::Choose(QLineEdit* Into, const QString& Title, const QString& Filter, bool Save) {
    // The log is appended to, never overwritten: choosing an existing one asks nothing.
    const QString Path =
        Save ? QFileDialog::getSaveFileName(this, Title, Into->text(), Filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite)
             : QFileDialog::getOpenFileName(this, Title, Into->text(), Filter);
    if (!Path.isEmpty()) Into->setText(Path);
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
    for (QWidget* Widget : FLocked) Widget->setEnabled(!Running);
    FStart->setEnabled(!Running);
    FStop->setEnabled(Running);
    if (Running) FSummary->hide();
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

void TRunPanel::ShowMessage(const QString& Text) {
    FMessage->setText(Text);
    FMessage->setVisible(!Text.isEmpty());
}

QString TRunPanel::Message() const { return FMessage->text(); }

void TRunPanel::ShowSummary(const QStringList& Lines) {
    FSummary->setPlainText(Lines.join(QLatin1Char('\n')));
    FSummary->setVisible(!Lines.isEmpty());
}
