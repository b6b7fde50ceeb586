// TBenchWindow: the production bench. The run's controls above, one tile a station below; the run
// itself is the production engine's, the window only presents it. Ctrl+Return starts and Escape
// stops (keys no control uses); a failure rings the system's bell; each tile's result is told to
// screen readers with the counts; closing during a run asks, then lets the stations finish and
// record the modules in hand before the window goes.
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "ProductionRun.h"

class TRunPanel;
class TTileGrid;

class TBenchWindow : public QWidget {
    Q_OBJECT

public:
    explicit TBenchWindow(QWidget* Parent = nullptr);
    ~TBenchWindow() override;

    // The program's command line (its name first) with the options of pelliwend-cli batch: with
    // any, the fields are filled and the run starts at once; without, the window waits for the
    // user's choices. Wrong options are shown in the message line and start nothing.
    void StartWith(const QStringList& Arguments);
    bool Start();  // from the fields; false (and the message shown) when they are not right
    void Stop();   // after the modules in hand
    // The program is asked to end (SIGTERM, SIGHUP, a second Ctrl+C): the modules in hand are
    // recorded as interrupted, then the window closes.
    void Interrupt(const QString& Reason);
    bool Running() const { return FRun != nullptr; }

    TRunPanel* Panel() const { return FPanel; }
    TTileGrid* Tiles() const { return FTiles; }

    static inline const QString TITLE = QStringLiteral("Pelliwend Bench");

signals:
    void RunFinished(int ExitStatus);

protected:
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    bool StartRun(const TRunSettings& Settings);
    void OnFinished(int ExitStatus);
    void TellResults();
    void FitToScreen();
    bool AskToStopAndClose();

    TRunPanel* FPanel;
    TTileGrid* FTiles;
    TProductionRun* FRun = nullptr;
    bool FCloseWhenFinished = false;
    QTimer FNotice;  // gathers a tile's result and the counts into one announcement
    QStringList FNoticeResults;
    // A password the database asked for, typed by the user: in memory only, for that database.
    QString FPassword, FPasswordFor;
    bool FNeedsPassword = false;
};
