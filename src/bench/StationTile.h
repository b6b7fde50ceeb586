// One station's tile: the port, its state in large words on the state's colour, the module in hand
// (model, version, identifiers before the write) and, after a failure, the reason and "Set aside".
// A failed tile stays red while the station waits: it changes only when the next module comes; a
// run that ends leaves the last result shown.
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

signals:
    // A module failed on this station (once per module).
    void Failure();
    // The accessible name changed to Name (with the accessibility event screen readers hear).
    void Announced(const QString& Name);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Paint(TStationState State);
    void SetDetail(const QString& Text);  // elided to the tile's width, whole in the tooltip
    void Name(const TStationView& View);

    QLabel* FPort;
    QLabel* FDevice;
    QLabel* FState;
    QLabel* FDetail;
    QLabel* FModule;
    QLabel* FIdentifiers;
    QString FDetailText;
    TStationState FShown = TStationState::Waiting;
    int FFinished = -1;  // the station's count of finished modules when last shown
    bool FNamed = false;
};
