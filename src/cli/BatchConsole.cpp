/*
 * Turns a run's signals into terminal text. OnStation stores each view, prints a result line when
 * the station's count of finished modules rises, and then redraws the status lines or, without a
 * terminal, writes one plain line. FDrawn counts the status lines on the screen, and the cursor
 * moves rely on it: other output has to call ClearStatus first and Redraw afterwards, as Say does.
 * FTerminal is settled in the constructor and chooses between the two ways.
 */
#include "BatchConsole.h"

#include <cstdio>

#include "Console.h"
#include "ProductionRun.h"

namespace {

void Err(const QString& Text) {
    const QByteArray Bytes = Text.toLocal8Bit();
    std::fwrite(Bytes.constData(), 1, std::size_t(Bytes.size()), stderr);
    // The status block ends without a line break, so it is flushed to appear at once.
    std::fflush(stderr);
}

// What comes next goes first: a line cut to the terminal's width still shows it.
QString Waiting(const TRunCounts& Counts, const QString& For) {
    if (Counts.NextNodeId.isEmpty()) return For;
    // With row 4 and node id 0012, a single station reads "plan row 4 (node id 0012) is next;
    // waiting for a module". A row of 0 or less leaves the plan out.
    const QString Next = Counts.NextPlanRow > 0
                             ? QStringLiteral("plan row %1 (node id %2)")
                                   .arg(Counts.NextPlanRow)
                                   .arg(Counts.NextNodeId)
                             : QStringLiteral("node id %1").arg(Counts.NextNodeId);
    // Several stations wait for the same next allocation: whichever module answers first gets it.
    if (Counts.Stations > 1) return QStringLiteral("%1 is next on any port; %2").arg(Next, For);
    return QStringLiteral("%1 is next; %2").arg(Next, For);
}

}  // namespace

TBatchConsole::TBatchConsole(TProductionRun& Run) : FTerminal(StatusIsTerminal()) {
    connect(&Run, &TProductionRun::StationChanged, this, &TBatchConsole::OnStation);
    // The status lines name the next node id, so new counts change them even when no station did.
    // Without a terminal, the counts are kept for the next station's line.
    connect(&Run, &TProductionRun::CountsChanged, this, [this](const TRunCounts& Counts) {
        FCounts = Counts;
        if (FTerminal) Redraw();
    });
    connect(&Run, &TProductionRun::Notice, this, &TBatchConsole::Say);
}

TBatchConsole::~TBatchConsole() { ClearStatus(); }

QString TBatchConsole::StatusText(const TStationView& View, const TRunCounts& Counts) {
    // Known once the module has identified itself, which it does last.
    const QString Module = View.Model.isEmpty() && View.Version.isEmpty()
                               ? QStringLiteral("a module")
                               : QStringLiteral("%1 %2").arg(View.Model, View.Version);
    switch (View.State) {
        // The reason PORT_NOT_THERE would only repeat what the line says, so it is dropped.
        case TStationState::NoPort:
            // A port that is there but cannot be opened says why (in use by another program).
            return Waiting(Counts,
                           View.Reason.isEmpty() || View.Reason == QLatin1String(PORT_NOT_THERE)
                               ? QStringLiteral("waiting for the port")
                               : QStringLiteral("waiting for the port: ") + View.Reason);
        case TStationState::Waiting:
            // When nothing can be allocated, that reason takes the place of the next node id.
            if (!Counts.Unavailable.isEmpty())
                return QStringLiteral("waiting: ") + Counts.Unavailable;
            return Waiting(Counts, QStringLiteral("waiting for a module"));
        case TStationState::Programming:
            // Until a node id is known, the module is named by model and version, or as "a
            // module".
            if (View.NodeId.isEmpty()) return QStringLiteral("%1: %2").arg(Module, View.Reason);
            return QStringLiteral("node id %1: %2").arg(View.NodeId, View.Reason);
        case TStationState::Done:
            return QStringLiteral("%1 %2; remove the module").arg(View.NodeId, View.Outcome);
        case TStationState::Failed:
            return QStringLiteral("%1 %2: %3")
                .arg(View.NodeId.isEmpty() ? Module : View.NodeId, View.Outcome,
                     View.SetAside ? QStringLiteral("SET THE MODULE ASIDE and remove it")
                                   : QStringLiteral("remove the module"));
        case TStationState::Stopped:
            return QStringLiteral("ended");
    }
    return {};
}

QString TBatchConsole::ResultLine(const TStationView& View) {
    QString Line =
        QStringLiteral("%1  %2  ")
            .arg(View.Port, View.NodeId.isEmpty() ? QStringLiteral("----") : View.NodeId);
    // A module interrupted, or one that would not identify itself, is shown without them.
    if (!View.Model.isEmpty() || !View.Version.isEmpty())
        Line += QStringLiteral("%1 %2  ").arg(View.Model, View.Version);
    Line += View.Outcome;
    // Row 4 gives "COM3  0012  PW433 1.0  ok (plan row 4)".
    if (View.PlanRow > 0) Line += QStringLiteral(" (plan row %1)").arg(View.PlanRow);
    if (View.State == TStationState::Failed) {
        if (!View.Reason.isEmpty()) Line += QStringLiteral(": ") + View.Reason;
        QString Held;
        if (!View.HeldNetId.isEmpty())
            Held = QStringLiteral(" (it held net id %1, node id %2)")
                       .arg(View.HeldNetId, View.HeldNodeId);
        if (View.SetAside) Line += QStringLiteral("; set this module aside%1").arg(Held);
    }
    return Line;
}

// Room is what the state and the ": " leave for the name. At width 40 with a state of 20
// characters, Room is 18: a longer name keeps its first 7 and last 8 characters around the dots,
// and the line comes to exactly 40. With a state of 30, Room would be 8 but is held at 12, the
// line comes to 44, and the final truncation takes the last 4 characters off the state.
QString TBatchConsole::Fitted(const QString& Port, const QString& State, int Width) {
    const QString Ellipsis = QStringLiteral("...");
    QString Name = Port;
    constexpr int LEAST_NAME = 12;  // enough to tell the ports apart by their ends
    const int Room = std::max(LEAST_NAME, Width - int(State.size()) - 2);
    if (Name.size() > Room) {
        const int Keep = std::max(0, Room - int(Ellipsis.size()));
        Name = Name.left(Keep / 2) + Ellipsis + Name.right(Keep - Keep / 2);
    }
    QString Line = Name.isEmpty() ? State : QStringLiteral("%1: %2").arg(Name, State);
    if (Line.size() > Width) Line.truncate(std::max(0, Width));
    return Line;
}

// The cursor rests on the last status line, so three lines need two moves up before everything
// below is erased. Setting FDrawn to 0 makes a second call do nothing.
void TBatchConsole::ClearStatus() {
    if (!FTerminal || FDrawn == 0) return;
    QString Codes = QStringLiteral("\r");
    for (int i = 1; i < FDrawn; ++i) Codes += QStringLiteral("\033[A");
    Err(Codes + QStringLiteral("\033[J"));
    FDrawn = 0;
}

void TBatchConsole::Redraw() {
    if (!FTerminal) return;
    ClearStatus();
    // One column fewer than the terminal has: a line that filled it would wrap on some terminals.
    const int Width = std::max(20, TerminalWidth() - 1);
    QStringList Lines;
    for (const TStationView& View : FViews)
        if (View.State != TStationState::Stopped)
            Lines << Fitted(View.Port, StatusText(View, FCounts), Width);
    // FDrawn is already 0 here from ClearStatus, so nothing is left to erase later.
    if (Lines.isEmpty()) return;
    Err(Lines.join(QLatin1Char('\n')));
    FDrawn = int(Lines.size());
}

void TBatchConsole::Say(const QString& Message) {
    ClearStatus();
    Complain(Message);
    Redraw();
}

void TBatchConsole::OnStation(int Index, const TStationView& View) {
    const std::size_t I = std::size_t(Index);
    // Stations are not announced beforehand; the three lists grow together to reach the index.
    // Counts start at 0, so a station's first finished module prints.
    if (FViews.size() <= I) {
        FViews.resize(I + 1);
        FShownResults.resize(I + 1, 0);
        while (FPlainShown.size() <= Index) FPlainShown << QString();
    }
    FViews[I] = View;
    // Views repeat while a finished module is still in place; only a higher count prints a line.
    // The status lines are erased first, as both outputs may share one screen.
    if (View.Finished > FShownResults[I]) {
        FShownResults[I] = View.Finished;
        ClearStatus();
        PrintLine(ResultLine(View));
        if (View.SetAside && FTerminal) Err(QStringLiteral("\a"));
    }
    if (FTerminal) {
        Redraw();
        return;
    }
    if (View.State == TStationState::Stopped) return;
    const QString Line = QStringLiteral("%1: %2").arg(View.Port, StatusText(View, FCounts));
    // A view that changes nothing visible would otherwise repeat the same line in a log.
    if (Line == FPlainShown[Index]) return;
    FPlainShown[Index] = Line;
    Err(Line + QLatin1Char('\n'));
}
