// The tiles of a run, one a station, in a grid that fits 1 to 16 of them: as many columns as
// the square root rounded up (2 stations side by side, 4 as 2 x 2, 16 as 4 x 4).
#pragma once

#include <QList>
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

signals:
    void Failure();
    // A tile's accessible name changed (TStationTile::Announced).
    void Announced(int Station, const QString& Name);

private:
    void Arrange();

    QGridLayout* FLayout;
    QList<TStationTile*> FTiles;
};
