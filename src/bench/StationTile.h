// One station's tile: the port, its state in large words on the state's colour, the module in hand
// (model, version, identifiers before the write) and, after a failure, the reason and "Set aside".
// A result stays (a done tile green with its node id, a failed one red with what to do) while the
// station waits, with the port's state beneath, until the next module is in hand; a run that
// ends leaves the last result shown.
// The tile's accessible name carries the state, and screen readers hear of each change.
#pragma once

#include <QFrame>
#include <QString>

#include "ProductionRun.h"

class QLabel;

class TStationTile : public QFrame {
    Q_OBJECT

public:
    explicit TStationTile(QWidget* Parent = nullptr);

    void Show(const TStationView& View);
    TStationState ShownState() const { return FShown; }

    // "Waiting", "Programming", "Done", "Failed", "No port", "Stopped".
    static QString StateWords(TStationState State);
    // The part of the port's name the tile shows where ports share a long beginning (empty: the
    // whole name); the whole name is in its tooltip.
    void SetPortName(const QString& Shown);

signals:
    // A module failed on this station (once per module).
    void Failure();
    // The accessible name changed to Name (with the accessibility event screen readers hear).
    void Announced(const QString& Name);
    // A new result: "COM1, Done 0010", "COM2, Failed, Set aside: ...".
    void Result(const QString& Words);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Paint(TStationState State);
    void SetDetail(const QString& Text);  // wrapped to the tile's width
    void Name(const TStationView& View);
    void ShowPortName();
    QString ShownPort() const;

    QLabel* FPort;
    QLabel* FDevice;
    QLabel* FState;
    QLabel* FDetail;
    QLabel* FModule;
    QLabel* FIdentifiers;
    QLabel* FPortState;  // under a result kept: the port's state now
    QString FDetailText;
    QString FFullPort, FPortName;
    TStationState FShown = TStationState::Waiting;
    int FFinished = -1;  // the station's count of finished modules when last shown
    bool FNamed = false;
};
