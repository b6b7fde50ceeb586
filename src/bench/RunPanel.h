// The run's controls above the tiles: ports, profile, plan, first node id, count, log and resume,
// the database and run of a run shared with other benches, Start and Stop, the run's counts and node ids, a message line for what is wrong and, after the
// run, its summary. The fields hold what the command line's options would: Arguments() gives
// them as those options, so the window and pelliwend-cli batch check them the same way.
#pragma once

#include <QStringList>
#include <QWidget>

#include "ProductionRun.h"

class QCheckBox;
class QCommandLineParser;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TRunPanel : public QWidget {
    Q_OBJECT

public:
    explicit TRunPanel(QWidget* Parent = nullptr);

    QStringList Arguments() const;
    // From a parser that has parsed the run's options (AddRunOptions): the values as given.
    void Fill(const QCommandLineParser& Options);
    void SetProfile(const QString& Path);
    void SetPlan(const QString& Path);

    // While a run goes on the fields are locked and only Stop is offered.
    void SetRunning(bool Running);
    void ShowCounts(const TRunCounts& Counts);
    // The message line, in the window's words (a field by its name, not its option); empty: none.
    void ShowMessage(const QString& Text);
    // A message about the fields: it goes by itself once they are mended.
    void ShowFieldsMessage(const QString& Text);
    QString Message() const;
    QString CountsText() const;
    void ShowSummary(const QStringList& Lines);

    QPushButton* StartButton() const { return FStart; }
    QPushButton* StopButton() const { return FStop; }

protected:
    bool event(QEvent* Event) override;

signals:
    void StartAsked();
    void StopAsked();

private:
    QLineEdit* Field(const QString& Name, const QString& Label, const QString& Tip, int Row,
                     int Column);
    void Choose(QLineEdit* Into, const QString& Title, const QString& Filter, bool Save);
    void CheckAgain();
    void Show(const QString& Text, bool Tell);
    // Made at their first use.
    QLabel* MessageLine();
    QPlainTextEdit* Summary();

    QLineEdit* FPorts;
    QLineEdit* FProfile;
    QLineEdit* FPlan;
    QLineEdit* FNodeId;
    QLineEdit* FCount;
    QLineEdit* FLog;
    QCheckBox* FResume;
    QLineEdit* FDatabase;
    QLineEdit* FRunName;
    QString FBenchName;  // from the command line's --bench; the host name when empty
    QPushButton* FStart;
    QPushButton* FStop;
    QList<QWidget*> FLocked;  // fields and choosers, locked during a run
    QLabel* FCounts;
    QLabel* FIds;
    QLabel* FNext;
    QLabel* FRunCounts;
    bool FPainted = false;               // the panel's first paint is over
    QList<QLineEdit*> FClearLater;       // fields given text before it, for their clear buttons
    QLabel* FMessage = nullptr;          // made by MessageLine()
    QPlainTextEdit* FSummary = nullptr;  // made by Summary()
    bool FMessageIsAboutFields = false;
};
