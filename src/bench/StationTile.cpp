/*
 * Builds one station's tile as a framed column of labels and fills them from the views handed to
 * Show. Show first decides whether a result already on the tile outlasts the new view: if so, only
 * the port, the device and the port-state line change; otherwise the colours and texts are
 * rewritten and the signals go out. FShown and FFinished describe the last view shown in full, and
 * the later decisions compare against them. Name reads the label texts back, so it has to run
 * after they are set. The port text is worked out separately, because it depends on the tile's
 * width as well.
 */
#include "StationTile.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

#include "BenchFonts.h"
#include "WindowAccessibility.h"

namespace {

// Both pointers refer to string literals, so a TLook can be copied and returned freely.
struct TLook {
    const char* Background;
    const char* Text;
};

// Waiting leaves the switch and shares the final return with a value outside the enumerators, so
// Paint gets a pair of colours in either case.
TLook LookOf(TStationState State) {
    switch (State) {
        case TStationState::Programming:
            return {"#1565c0", "#ffffff"};
        case TStationState::Done:
            return {"#2e7d32", "#ffffff"};
        case TStationState::Failed:
            return {"#c62828", "#ffffff"};
        case TStationState::NoPort:
        case TStationState::Stopped:
            return {"#9e9e9e", "#202020"};
        case TStationState::Waiting:
            break;
    }
    return {"#d6d6d6", "#202020"};
}

QLabel* TileLabel(QWidget* Parent, int Px, bool Bold) {
    auto* Label = new QLabel(Parent);
    Label->setFont(BenchFonts::Sized(Label->font(), Px, Bold));
    // Reasons, outcomes and port names are shown exactly as they come; QLabel's automatic
    // detection could otherwise take text with tags in it for markup.
    Label->setTextFormat(Qt::PlainText);
    Label->setWordWrap(false);
    Label->setMinimumWidth(0);
    // Ignoring the width hint lets the layout size the tile without regard to its texts, so a long
    // port name cannot push the grid's columns apart.
    Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return Label;
}

}  // namespace

TStationTile::TStationTile(QWidget* Parent) : QFrame(Parent) {
    // A group to a screen reader, which takes a bare frame for a window of its own.
    SetAccessibleRole(this, QAccessible::Grouping);
    setObjectName(QStringLiteral("stationTile"));
    setFrameShape(QFrame::StyledPanel);
    // Without this the Window colour that Paint sets would not be drawn behind the labels.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::TabFocus);  // a screen reader's user can step from tile to tile
    setMinimumWidth(200);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(12, 10, 12, 10);
    Layout->setSpacing(4);
    using namespace BenchFonts;
    FPort = TileLabel(this, PORT_PX, true);
    FDevice = TileLabel(this, TEXT_PX, false);
    FState = TileLabel(this, STATE_PX, true);
    FDetail = TileLabel(this, DETAIL_PX, true);
    FModule = TileLabel(this, TEXT_PX, false);
    FIdentifiers = TileLabel(this, TEXT_PX, false);
    FPortState = TileLabel(this, TEXT_PX, false);
    // A reason is read whole: it wraps rather than being cut off.
    FDetail->setWordWrap(true);
    // Minimum makes the height hint the least height, where the Preferred of the other labels may
    // be squeezed.
    FDetail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    FPort->setObjectName(QStringLiteral("port"));
    FDevice->setObjectName(QStringLiteral("device"));
    FState->setObjectName(QStringLiteral("state"));
    FDetail->setObjectName(QStringLiteral("detail"));
    FModule->setObjectName(QStringLiteral("module"));
    FIdentifiers->setObjectName(QStringLiteral("identifiers"));
    FPortState->setObjectName(QStringLiteral("portState"));
    for (QLabel* Label : {FPort, FDevice, FState, FDetail, FModule, FIdentifiers, FPortState})
        Layout->addWidget(Label);
    Layout->addStretch();
    // Matches FShown's initial value, so a new tile looks the way its state says. The accessible
    // name is not set until the first Show.
    Paint(TStationState::Waiting);
    FState->setText(StateWords(TStationState::Waiting));
}

QString TStationTile::StateWords(TStationState State) {
    switch (State) {
        case TStationState::Programming:
            return QStringLiteral("Programming");
        case TStationState::Done:
            return QStringLiteral("Done");
        case TStationState::Failed:
            return QStringLiteral("Failed");
        case TStationState::NoPort:
            return QStringLiteral("No port");
        case TStationState::Stopped:
            return QStringLiteral("Stopped");
        case TStationState::Waiting:
            break;
    }
    return QStringLiteral("Waiting");
}

// Starts from the tile's present palette and replaces two roles only. The labels are children and
// inherit WindowText, so one call recolours them all.
void TStationTile::Paint(TStationState State) {
    const TLook Look = LookOf(State);
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, QColor(QLatin1String(Look.Background)));
    Colours.setColor(QPalette::WindowText, QColor(QLatin1String(Look.Text)));
    setPalette(Colours);
}

void TStationTile::SetPortName(const QString& Shown) {
    FPortName = Shown;
    ShowPortName();
}

// Called when the short name, the view or the width changes. The cut is made on the left because
// the end of a port name tells ports apart. The floor of 40 pixels keeps a label that has no real
// width yet from shrinking its text to a bare ellipsis.
void TStationTile::ShowPortName() {
    const QString Shown = FPortName.isEmpty() ? FFullPort : FPortName;
    FPort->setToolTip(FFullPort);
    FPort->setText(FPort->fontMetrics().elidedText(Shown, Qt::ElideLeft, qMax(FPort->width(), 40)));
}

void TStationTile::Show(const TStationView& View) {
    FFullPort = View.Port;
    ShowPortName();
    // A device named the same as its port is left blank rather than shown twice; the tooltip still
    // has it.
    FDevice->setText(View.Device == View.Port ? QString() : View.Device);
    FDevice->setToolTip(View.Device);
    // A result stays (green with its node id, red with what to do) until the next module is in
    // hand: the technician may have looked away while the module was taken off and its port went
    // with it. The port's own state is shown beneath meanwhile. A run that ends leaves the last
    // result shown.
    const bool HasResult = FShown == TStationState::Failed || FShown == TStationState::Done;
    // A changed count means another module has finished, even if no Programming view came between.
    // With Done shown at count 3, a Waiting view at count 3 leaves the result standing, while a
    // Failed view at count 4 replaces it.
    const bool NextResult =
        (View.State == TStationState::Failed || View.State == TStationState::Done) &&
        View.Finished != FFinished;
    // A view in the same state as the one shown passes through, so a result's texts can still be
    // refreshed. In the kept branch FShown and FFinished stay untouched, so the next view is again
    // compared with the result on display.
    if (HasResult && View.State != TStationState::Programming && !NextResult &&
        View.State != FShown) {
        const QString Now = View.State == TStationState::Stopped
                                ? QString()
                                : QStringLiteral("Port: %1").arg(StateWords(View.State));
        // A NoPort view with the reason "in use" gives "Port: No port, in use"; without a reason
        // it gives "Port: No port". Stopped empties the line.
        FPortState->setText(View.Reason.isEmpty() || View.State == TStationState::Stopped
                                ? Now
                                : QStringLiteral("%1, %2").arg(Now, View.Reason));
        Name(View);
        return;
    }
    FPortState->clear();
    // This and NewResult must be worked out before FShown and FFinished are overwritten below. A
    // second Failed view with the same count is no new failure; one with a higher count is, even
    // straight after another failure.
    const bool NewFailure = View.State == TStationState::Failed &&
                            (FShown != TStationState::Failed || View.Finished != FFinished);
    const bool NewResult =
        (View.State == TStationState::Failed || View.State == TStationState::Done) &&
        (FShown != View.State || View.Finished != FFinished);
    FShown = View.State;
    FFinished = View.Finished;
    Paint(View.State);
    QString Words = StateWords(View.State);
    QString Detail;
    switch (View.State) {
        case TStationState::Done:
            Words += QStringLiteral(" ") + View.NodeId;
            // A plain "ok" adds nothing to the green tile, so only another outcome is spelled out.
            if (View.Outcome != QLatin1String("ok")) Detail = View.Outcome;
            break;
        case TStationState::Failed:
            Detail = View.Reason.isEmpty() ? View.Outcome : View.Reason;
            // The prefix is part of the detail itself, so it also reaches the tooltip, the
            // accessible name and the Result text.
            if (View.SetAside) Detail = QStringLiteral("Set aside: ") + Detail;
            break;
        case TStationState::Programming:
            if (!View.NodeId.isEmpty()) Detail = QStringLiteral("node id %1").arg(View.NodeId);
            break;
        case TStationState::NoPort:
        case TStationState::Waiting:
        case TStationState::Stopped:
            Detail = View.Reason;
            break;
    }
    FState->setText(Words);
    SetDetail(Detail);
    // The model may still be empty while a module is being programmed; the line then stays blank,
    // and so do the identifiers, which depend on it.
    const bool HasModule =
        (View.State == TStationState::Programming || View.State == TStationState::Done ||
         View.State == TStationState::Failed) &&
        !View.Model.isEmpty();
    FModule->setText(HasModule ? QStringLiteral("%1 %2").arg(View.Model, View.Version) : QString());
    FIdentifiers->setText(
        HasModule && !View.HeldNodeId.isEmpty()
            ? QStringLiteral("was net %1, node %2").arg(View.HeldNetId, View.HeldNodeId)
            : QString());
    // Runs before the signals below, so whoever handles Failure or Result finds the accessible
    // name up to date. Announced therefore comes before both.
    Name(View);
    if (NewFailure) emit Failure();
    // A failure carries its detail, as in "COM2, Failed, Set aside: no answer". A Done result ends
    // with its node id, and an outcome other than "ok" stays on the tile only.
    if (NewResult)
        emit Result(QStringLiteral("%1, %2").arg(ShownPort(), FState->text()) +
                    (View.State == TStationState::Failed && !FDetailText.isEmpty()
                         ? QStringLiteral(", ") + FDetailText
                         : QString()));
}

QString TStationTile::ShownPort() const { return FPortName.isEmpty() ? FFullPort : FPortName; }

void TStationTile::SetDetail(const QString& Text) {
    FDetailText = Text;
    FDetail->setToolTip(Text);
    FDetail->setText(Text);
}

// The tile is also the context of the queued call, so Qt drops the call if the tile is deleted
// before it runs.
void TStationTile::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    // The labels have their new widths once the layout has run.
    QMetaObject::invokeMethod(
        this, [this] { ShowPortName(); }, Qt::QueuedConnection);
}

// Joins the port name, uncut by the label's width, with the state and whichever other texts are
// not empty. A text equal to the present name stops here, so a repeated view announces nothing;
// FNamed lets the first call through regardless.
void TStationTile::Name(const TStationView&) {
    QStringList Parts{ShownPort(), FState->text()};
    if (!FDetailText.isEmpty()) Parts << FDetailText;
    if (!FModule->text().isEmpty()) Parts << FModule->text();
    if (!FIdentifiers->text().isEmpty()) Parts << FIdentifiers->text();
    if (!FPortState->text().isEmpty()) Parts << FPortState->text();
    const QString Accessible = Parts.join(QStringLiteral(", "));
    if (FNamed && Accessible == accessibleName()) return;
    setAccessibleName(Accessible);
    FNamed = true;
    // A screen reader on the tile hears the change (setAccessibleName sends it); the window tells
    // each new result to everyone else (Result).
    emit Announced(Accessible);
}
