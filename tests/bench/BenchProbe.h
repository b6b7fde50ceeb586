// What a screen reader is told of the bench window's tiles: each change of a tile's accessible
// name, in order. The offscreen platform has no accessibility bridge to listen on, so the names
// are taken where the tile sends its accessibility event.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class TStationTile;
class TTileGrid;

class TileNames : public QObject {
    Q_OBJECT

public:
    void Listen(TStationTile* Tile);
    void Listen(TTileGrid* Grid);  // every tile the grid has or makes later

    QStringList Names(int Tile) const { return FNames.value(Tile); }
    // The names' state words only ("Programming", "Done 0010", ...), a repeated one once.
    QStringList States(int Tile = 0) const;

private:
    void Heard(int Tile, const QString& Name);
    QMap<int, QStringList> FNames;
};
