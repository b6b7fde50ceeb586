// The batch on the terminal: a result line per module on standard output, and on standard error
// one status line per station, redrawn in place and fitted to the terminal's width (plain lines,
// one per change, when standard error is not a terminal). A module that must be set aside rings
// the terminal's bell.
#pragma once

#include <QObject>
#include <QStringList>
#include <vector>

#include "StationView.h"

class TProductionRun;

class TBatchConsole : public QObject {
    Q_OBJECT

public:
    explicit TBatchConsole(TProductionRun& Run);
    ~TBatchConsole() override;

    // A message of the run's: the status lines make way for it.
    void Say(const QString& Message);
    void ClearStatus();

    // "node id 0012 is next; waiting for a module", for a station's status line.
    static QString StatusText(const TStationView& View, const TRunCounts& Counts);
    // "COM3  0012  PW433 1.0  ok": the line for a module that a station has finished.
    static QString ResultLine(const TStationView& View);
    // Text cut to Width columns; a long port name loses its middle first, the state stays whole.
    static QString Fitted(const QString& Port, const QString& State, int Width);

private:
    void OnStation(int Index, const TStationView& View);
    void Redraw();

    const bool FTerminal;
    std::vector<TStationView> FViews;
    std::vector<int> FShownResults;
    QStringList FPlainShown;  // the last plain line of each station
    TRunCounts FCounts;
    int FDrawn = 0;  // status lines on the screen
};
