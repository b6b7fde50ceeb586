// The tiles of a run, one a station, in a grid that fits 1 to 16 of them: as many columns as
// the square root rounded up (2 stations side by side, 4 as 2 x 2, 16 as 4 x 4).
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "ProductionRun.h"

class QGridLayout;
class TStationTile;

class TTileGrid : public QWidget {
    Q_OBJECT

public:
    explicit TTileGrid(QWidget* Parent = nullptr);

    // Stations may appear during a run (a port glob that finds a new adapter).
    void Show(int Station, const TStationView& View);
    void Clear();
    int Count() const { return FTiles.size(); }
    TStationTile* Tile(int Station) const { return FTiles.value(Station); }

    static int ColumnsFor(int Tiles);
    // What each tile shows of its port's name where the names share a long beginning ("" for the
    // whole name).
    static QStringList ShortPortNames(const QStringList& Ports);

signals:
    void Failure();
    // A tile's accessible name changed (TStationTile::Announced).
    void Announced(int Station, const QString& Name);
    // A tile's new result (TStationTile::Result).
    void Result(int Station, const QString& Words);

private:
    void Arrange();

    QGridLayout* FLayout;
    QList<TStationTile*> FTiles;
    QStringList FPorts;  // each tile's port, as last shown
};
