/*
 * Keeps one tile for each station index, makes tiles when a view for a new index arrives, and
 * passes their signals on with the index added where a receiver needs it. The layout is redone
 * only when the number of tiles grows.
 */
#include "TileGrid.h"

#include <QGridLayout>
#include <cmath>

#include "StationTile.h"

TTileGrid::TTileGrid(QWidget* Parent) : QWidget(Parent), FLayout(new QGridLayout(this)) {
    setObjectName(QStringLiteral("tiles"));
    setAccessibleName(QStringLiteral("Stations"));
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(8);
}

// Five tiles give a root of about 2.24, so 3 columns. The result is at least 1, which lets Arrange
// divide by it.
int TTileGrid::ColumnsFor(int Tiles) {
    if (Tiles <= 1) return 1;
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(Tiles))));
}

void TTileGrid::Show(int Station, const TStationView& View) {
    if (Station < 0) return;
    const bool Grown = Station >= FTiles.size();
    while (Station >= FTiles.size()) {
        auto* Tile = new TStationTile(this);
        connect(Tile, &TStationTile::Failure, this, &TTileGrid::Failure);
        // Taken before the append, so it is the new tile's own position.
        const int Index = FTiles.size();
        connect(Tile, &TStationTile::Announced, this,
                [this, Index](const QString& Name) { emit Announced(Index, Name); });
        FTiles.append(Tile);
    }
    if (Grown) Arrange();
    FTiles[Station]->Show(View);
}

void TTileGrid::Clear() {
    qDeleteAll(FTiles);
    FTiles.clear();
}

void TTileGrid::Arrange() {
    for (TStationTile* Tile : FTiles) FLayout->removeWidget(Tile);
    const int Columns = ColumnsFor(FTiles.size());
    for (int i = 0; i < FTiles.size(); ++i) {
        FLayout->addWidget(FTiles[i], i / Columns, i % Columns);
        FTiles[i]->show();
    }
    // A QGridLayout never shrinks its counts, so columns and rows left from a larger run get
    // stretch 0 and take no share of the space.
    for (int c = 0; c < FLayout->columnCount(); ++c) FLayout->setColumnStretch(c, c < Columns);
    const int Rows = (FTiles.size() + Columns - 1) / Columns;
    for (int r = 0; r < FLayout->rowCount(); ++r) FLayout->setRowStretch(r, r < Rows);
}
