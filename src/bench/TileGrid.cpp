/*
 * Keeps one tile per station, indexed by station number, and passes each view on to its tile. Show
 * creates missing tiles, lays the grid out again when it has grown, and works out the short port
 * names anew when a port changes. FTiles and FPorts run in parallel and must grow and empty
 * together. The tiles' signals are sent on, Announced and Result with the station's index added.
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

// Five tiles give a root of about 2.24 and so 3 columns. The result is at least 1, which Arrange
// relies on when it divides by it.
int TTileGrid::ColumnsFor(int Tiles) {
    if (Tiles <= 1) return 1;
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(Tiles))));
}

void TTileGrid::Show(int Station, const TStationView& View) {
    if (Station < 0) return;
    const bool Grown = Station >= FTiles.size();
    // Fills every gap up to Station: a first view for station 3 creates tiles 0 to 3.
    while (Station >= FTiles.size()) {
        auto* Tile = new TStationTile(this);
        connect(Tile, &TStationTile::Failure, this, &TTileGrid::Failure);
        // Taken before the append, so it equals the new tile's position; the lambdas hold it by
        // value.
        const int Index = FTiles.size();
        connect(Tile, &TStationTile::Announced, this,
                [this, Index](const QString& Name) { emit Announced(Index, Name); });
        connect(Tile, &TStationTile::Result, this,
                [this, Index](const QString& Words) { emit Result(Index, Words); });
        FTiles.append(Tile);
        FPorts.append(QString());
    }
    if (Grown) Arrange();
    if (FPorts[Station] != View.Port) {
        FPorts[Station] = View.Port;
        // One changed port can alter the beginning that all share, so every tile gets its name
        // again.
        const QStringList Shown = ShortPortNames(FPorts);
        for (int i = 0; i < FTiles.size(); ++i) FTiles[i]->SetPortName(Shown[i]);
    }
    FTiles[Station]->Show(View);
}

QStringList TTileGrid::ShortPortNames(const QStringList& Ports) {
    QStringList Shown;
    if (Ports.size() < 2) {
        for (int i = 0; i < Ports.size(); ++i) Shown << QString();
        return Shown;
    }
    // The beginning that all share, up to the last separator in it: what follows tells them
    // apart (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00 -> ...A1-if00).
    qsizetype Common = Ports.first().size();
    for (const QString& Port : Ports) {
        qsizetype i = 0;
        while (i < Common && i < Port.size() && Port[i] == Ports.first()[i]) ++i;
        Common = i;
    }
    const QString Prefix = Ports.first().left(Common);
    // Cutting after a separator keeps the last part whole. "/dev/ttyUSB0" and "/dev/ttyUSB1" share
    // "/dev/ttyUSB", the cut falls at 5, below 8, and both stay whole. A tile without a port yet
    // brings Common to 0, which leaves all names whole.
    qsizetype Cut = 0;
    for (const QChar Separator : {u'/', u'-', u'_', u'.'})
        Cut = qMax(Cut, Prefix.lastIndexOf(Separator) + 1);
    constexpr qsizetype WORTH_CUTTING = 8;  // a COM or /dev/tty beginning is read as it is
    for (const QString& Port : Ports)
        Shown << (Cut >= WORTH_CUTTING ? QStringLiteral("\u2026") + Port.mid(Cut) : QString());
    return Shown;
}

void TTileGrid::Clear() {
    qDeleteAll(FTiles);
    FTiles.clear();
    FPorts.clear();
}

void TTileGrid::Arrange() {
    for (TStationTile* Tile : FTiles) FLayout->removeWidget(Tile);
    const int Columns = ColumnsFor(FTiles.size());
    for (int i = 0; i < FTiles.size(); ++i) {
        FLayout->addWidget(FTiles[i], i / Columns, i % Columns);
        FTiles[i]->show();
    }
    // The grid does not give up columns or rows it once had, so those beyond the present tiles get
    // stretch 0; otherwise they would still take space after a larger run.
    for (int c = 0; c < FLayout->columnCount(); ++c) FLayout->setColumnStretch(c, c < Columns);
    // Rounds up: 5 tiles in 3 columns make (5 + 2) / 3 = 2 rows.
    const int Rows = (FTiles.size() + Columns - 1) / Columns;
    for (int r = 0; r < FLayout->rowCount(); ++r) FLayout->setRowStretch(r, r < Rows);
}
