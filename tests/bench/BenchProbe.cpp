/*
 * Gathers the names that tiles announce into one list per tile index. Both Listen overloads end in
 * Heard, a lone tile counting as index 0, and States reads back from what Heard stored.
 */
#include "BenchProbe.h"

#include "StationTile.h"
#include "TileGrid.h"

void TileNames::Listen(TStationTile* Tile) {
    connect(Tile, &TStationTile::Announced, this, [this](const QString& Name) { Heard(0, Name); });
}

void TileNames::Listen(TTileGrid* Grid) {
    connect(Grid, &TTileGrid::Announced, this, &TileNames::Heard);
}

void TileNames::Heard(int Tile, const QString& Name) {
    QStringList& Names = FNames[Tile];
    if (Names.isEmpty() || Names.last() != Name) Names.append(Name);
}

QStringList TileNames::States(int Tile) const {
    QStringList States;
    for (const QString& Name : FNames.value(Tile)) {
        // The state is the second part of a name: "COM6, Done 0010, PW433 1.0" gives "Done 0010".
        const QString State = Name.section(QStringLiteral(", "), 1, 1);
        if (States.isEmpty() || States.last() != State) States.append(State);
    }
    return States;
}
