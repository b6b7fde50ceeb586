// The tiles as the technician and a screen reader see them, fed with station views directly.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "BenchProbe.h"
#include "BenchWindow.h"
#include "StationTile.h"
#include "TileGrid.h"

namespace {

// Builds what a station reports in a given state. Model, version and ids are filled in only for
// states with a module in hand or just finished. The held ids are what the module came with, and
// NodeId 0010 is the new one, so a mix-up of the two would show in the tile's text.
TStationView View(TStationState State) {
    TStationView View;
    View.Port = QStringLiteral("COM6");
    View.Device = QStringLiteral("/dev/pts/9");
    View.State = State;
    if (State == TStationState::Programming || State == TStationState::Done ||
        State == TStationState::Failed) {
        View.Model = QStringLiteral("PW433");
        View.Version = QStringLiteral("1.0");
        View.HeldNetId = QStringLiteral("00000000");
        View.HeldNodeId = QStringLiteral("0000");
        View.NodeId = QStringLiteral("0010");
    }
    if (State == TStationState::Done) View.Outcome = QStringLiteral("ok");
    // A failure carries an outcome, a reason and the set-aside mark together, as the tile's
    // accessible name is put together from the last two.
    if (State == TStationState::Failed) {
        View.Outcome = QStringLiteral("verify failed");
        View.Reason = QStringLiteral("confirmed, but reads back differently");
        View.SetAside = true;
    }
    return View;
}

// The tile's state colour is read from its palette, so the tests compare colours with each other
// and do not depend on exact shades.
QColor Background(const TStationTile& Tile) { return Tile.palette().color(QPalette::Window); }

}  // namespace

TEST(BenchTile, FailureStaysRedAndNamedUntilTheNextModuleComes) {
    TStationTile Tile;
    TileNames Heard;
    Heard.Listen(&Tile);
    int Failures = 0;
    // Counts the signal so that the test can tell one failure from the same failure told again
    // when later views arrive.
    QObject::connect(&Tile, &TStationTile::Failure, [&Failures] { ++Failures; });
    Tile.Show(View(TStationState::Waiting));
    const QColor Grey = Background(Tile);
    Tile.Show(View(TStationState::Programming));
    const QColor Blue = Background(Tile);
    Tile.Show(View(TStationState::Failed));
    const QColor Red = Background(Tile);
    EXPECT_EQ(Failures, 1);
    EXPECT_EQ(Tile.accessibleName(),
              "COM6, Failed, Set aside: confirmed, but reads back differently, PW433 1.0, was net "
              "00000000, node 0000");
    // The module is taken off, the adapter with it, then it comes back empty.
    Tile.Show(View(TStationState::NoPort));
    // Neither the missing port nor the wait for it may clear the result. A technician who looks up
    // only now must still see which module to set aside.
    Tile.Show(View(TStationState::Waiting));
    EXPECT_EQ(Background(Tile), Red);
    EXPECT_TRUE(Tile.accessibleName().startsWith("COM6, Failed, Set aside")) << "still failed";
    Tile.Show(View(TStationState::Programming));
    EXPECT_EQ(Background(Tile), Blue);
    Tile.Show(View(TStationState::Done));
    EXPECT_EQ(Tile.accessibleName(), "COM6, Done 0010, PW433 1.0, was net 00000000, node 0000");
    const QColor Green = Background(Tile);
    EXPECT_EQ(Failures, 1);
    // A set keeps equal values once, so a size of 4 proves that all four colours differ.
    EXPECT_EQ(QSet<QRgb>({Grey.rgb(), Blue.rgb(), Red.rgb(), Green.rgb()}).size(), 4)
        << "a colour for each state";
    // No port and the second Waiting are missing from the list because the tile went on calling
    // itself Failed, so a screen reader is not told of them.
    EXPECT_EQ(Heard.States(),
              (QStringList{"Waiting", "Programming", "Failed", "Programming", "Done 0010"}));
}

TEST(BenchTile, GridFitsOneToSixteenStationsWithStateWordsReadableAtAMetre) {
    for (int Stations : {1, 2, 5, 16}) {
        SCOPED_TRACE(Stations);
        TBenchWindow Window;
        Window.show();
        for (int i = 0; i < Stations; ++i) {
            // Alternating results put both Failed and Done with its node id into the grid, so the
            // width check below covers state words of different lengths.
            TStationView Station = View(i % 2 ? TStationState::Failed : TStationState::Done);
            Station.Port = QStringLiteral("COM%1").arg(i + 1);
            Window.Tiles()->Show(i, Station);
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        // Lets pending layout work finish, since the positions read next would otherwise be out of
        // date.
        QCoreApplication::processEvents();
        const QRect Area = Window.Tiles()->rect();
        QList<QRect> Taken;
        for (int i = 0; i < Stations; ++i) {
            const TStationTile* Tile = Window.Tiles()->Tile(i);
            ASSERT_TRUE(Tile->isVisible());
            const QRect Place = Tile->geometry();
            EXPECT_TRUE(Area.contains(Place)) << "tile " << i << " leaves the grid";
            // Each tile is compared with all those placed before it, so every pair is checked
            // once.
            for (const QRect& Other : Taken) EXPECT_FALSE(Other.intersects(Place));
            Taken << Place;
            const auto* State = Tile->findChild<QLabel*>(QStringLiteral("state"));
            EXPECT_GE(State->font().pixelSize(), 24);
            // The label must be at least as wide as its text is when drawn in its own font;
            // otherwise the words would be cut off.
            EXPECT_GE(State->width(), State->fontMetrics().horizontalAdvance(State->text()))
                << "the state words are cut: " << State->text().toStdString();
        }
        // Side by side as long as it fits: 2 in one row, 16 in four rows of four.
        QSet<int> Tops;
        // Tiles in one row share their top edge, so the number of different tops is the number of
        // rows. Five stations make two rows, sixteen make four.
        for (const QRect& Place : Taken) Tops << Place.top();
        const int Rows = Tops.size();
        EXPECT_EQ(Rows, Stations == 1 ? 1 : Stations == 2 ? 1 : Stations == 5 ? 2 : 4);
    }
}

TEST(BenchWindowFields, DroppedFilesBecomeTheProfileAndThePlan) {
    TBenchWindow Window;
    Window.show();
    QMimeData Files;
    // The capital letters in the first ending check that files are told apart by their ending
    // whatever its case.
    Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/radio.JSON")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/modules.csv"))});
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Window, &Enter);
    // Qt delivers a drop only where the drag was accepted, so that is checked before the drop is
    // sent.
    ASSERT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Window, &Drop);
    EXPECT_EQ(Window.findChild<QLineEdit*>(QStringLiteral("profile"))->text(), "/tmp/radio.JSON");
    EXPECT_EQ(Window.findChild<QLineEdit*>(QStringLiteral("plan"))->text(), "/tmp/modules.csv");
    // Every field and button says what it is to a screen reader.
    for (QWidget* Control : Window.findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(Control) && !qobject_cast<QAbstractButton*>(Control))
            continue;
        // Controls inside a line edit, such as a clear button, belong to that field and need no
        // name of their own here.
        if (Control->parentWidget() && qobject_cast<QLineEdit*>(Control->parentWidget())) continue;
        EXPECT_FALSE(Control->accessibleName().isEmpty()) << Control->objectName().toStdString();
    }
}

// Tab goes through the fields as they are laid out, row by row, each Choose... after its field,
// then Start and the counts; the buttons' tooltips name the keys that start and stop.
TEST(BenchWindowFields, TabFollowsTheLayoutAndTheButtonsTellTheirKeys) {
    TBenchWindow Window;
    Window.show();
    QWidget* Ports = Window.findChild<QLineEdit*>(QStringLiteral("ports"));
    ASSERT_TRUE(Ports);
    QStringList Order{Ports->objectName()};
    // The focus chain is a ring, so the walk ends when it is back at Ports. The limit of 40 names
    // stops it if the ring should not lead back there.
    for (QWidget* Next = Ports->nextInFocusChain(); Next != Ports && Order.size() < 40;
         Next = Next->nextInFocusChain()) {
        // Tab passes over controls that are disabled, hidden or take no focus by Tab, so they are
        // left out here too. That is why stop is absent from the order expected before a run.
        if ((Next->focusPolicy() & Qt::TabFocus) && Next->isVisibleTo(&Window) &&
            Next->isEnabled() && !Next->objectName().isEmpty())
            Order << Next->objectName();
    }
    EXPECT_EQ(Order.join(' ').toStdString(),
              "ports profile chooseProfile plan choosePlan nodeId count log chooseLog resume "
              "database runName start counts ids next");
    EXPECT_TRUE(Window.findChild<QAbstractButton*>(QStringLiteral("start"))
                    ->toolTip()
                    .contains(QStringLiteral("Ctrl+Return")));
    EXPECT_TRUE(Window.findChild<QAbstractButton*>(QStringLiteral("stop"))
                    ->toolTip()
                    .contains(QStringLiteral("Escape")));
}

// A done tile stays green with its node id after its module and port have gone, the port's state
// beneath, until the next module is in hand; each new result is told once.
TEST(BenchTile, DoneStaysGreenAfterItsPortGoesUntilTheNextModule) {
    TStationTile Tile;
    QStringList Results;
    QObject::connect(&Tile, &TStationTile::Result, [&Results](const QString& W) { Results << W; });
    Tile.Show(View(TStationState::Programming));
    TStationView Done = View(TStationState::Done);
    // Finished stays at 1 in the views that follow. They bring no new result, so the one told here
    // must remain the only entry in Results.
    Done.Finished = 1;
    Tile.Show(Done);
    const QColor Green = Background(Tile);
    const auto* PortState = Tile.findChild<QLabel*>(QStringLiteral("portState"));
    for (TStationState Gone : {TStationState::NoPort, TStationState::Waiting}) {
        TStationView Now = View(Gone);
        Now.Finished = 1;
        Now.Reason = QStringLiteral("the port is not there");
        Tile.Show(Now);
        EXPECT_EQ(Background(Tile), Green);
        EXPECT_EQ(Tile.findChild<QLabel*>(QStringLiteral("state"))->text(), "Done 0010");
        // The state words stay with the finished module while this second line follows the port,
        // so both can be read at the same time.
        EXPECT_TRUE(PortState->text().startsWith("Port: " + TStationTile::StateWords(Gone)))
            << PortState->text().toStdString();
        EXPECT_TRUE(Tile.accessibleName().startsWith("COM6, Done 0010")) << "still done";
    }
    EXPECT_EQ(Results, QStringList{"COM6, Done 0010"});
    // The next module ends the old result: the green goes, and the line about the port is empty
    // again.
    Tile.Show(View(TStationState::Programming));
    EXPECT_NE(Background(Tile), Green);
    EXPECT_TRUE(PortState->text().isEmpty());
}

// Ports that share a long beginning are told apart by what follows it; short names stay whole.
TEST(BenchTile, PortsSharingALongBeginningShowWhatTellsThemApart) {
    const QString Base = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_");
    // The shared beginning is replaced by an ellipsis and the rest is kept, so the two adapters
    // show as A1-if00 and B7-if00. The results come in the order of the ports given.
    EXPECT_EQ(
        TTileGrid::ShortPortNames({Base + "A1-if00", Base + "B7-if00"}),
        (QStringList{QString::fromUtf8("\u2026A1-if00"), QString::fromUtf8("\u2026B7-if00")}));
    EXPECT_EQ(TTileGrid::ShortPortNames({"COM1", "COM2"}), (QStringList{"", ""}));
    EXPECT_EQ(TTileGrid::ShortPortNames({Base + "A1-if00"}), QStringList{""});
    // A long reason is read whole: the line wraps, nothing is cut off.
    TStationTile Tile;
    // Narrow enough that the long reason cannot fit on one line. Its last words must still be in
    // the label, and wrapping must be on to show them.
    Tile.resize(260, 300);
    TStationView Failed = View(TStationState::Failed);
    Failed.Reason = QStringLiteral(
        "confirmed, but reads back differently: Net ID 00000000, "
        "Node ID 0000");
    Tile.Show(Failed);
    EXPECT_TRUE(Tile.findChild<QLabel*>(QStringLiteral("detail"))->text().endsWith("Node ID 0000"));
    EXPECT_TRUE(Tile.findChild<QLabel*>(QStringLiteral("detail"))->wordWrap());
}
