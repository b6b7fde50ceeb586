/*
 * Runs the stations of one production run, each on its own thread, and gathers their reports into
 * views, totals, an exit status and a summary. Start opens the storage before it adds stations,
 * because each is handed the storage's allocator and record. Station signals are handled in this
 * object's thread, where the views and flags are changed. The run ends in two steps: the stations
 * are asked to stop, and Finished follows once each has ended and its thread is done.
 */
#include "ProductionRun.h"

#include <QThread>
#include <QTimer>

#include "PortChoice.h"
#include "PortWatch.h"
#include "Station.h"

namespace {

// Queued signals carry their arguments between threads as meta types, so these are registered
// before any station exists. The static makes it happen once, however many runs are made.
void RegisterTypes() {
    static const bool Registered = [] {
        qRegisterMetaType<TStationView>();
        qRegisterMetaType<TRunCounts>();
        return true;
    }();
    Q_UNUSED(Registered);
}

}  // namespace

TProductionRun::TProductionRun(TRunSettings Settings, QObject* Parent)
    : QObject(Parent), FSettings(std::move(Settings)), FStorage(std::make_unique<TRunStorage>()) {
    RegisterTypes();
    // Gives Counts and ExitStatus an allocator to ask before Start, and after a Start that failed.
    // It reads FSettings because the parameter has been moved from.
    FStorage->Allocator = MakeLocalAllocator(FSettings);
}

// The order matters: stations are interrupted, then their threads are left and waited for, and
// only then are the objects deleted. Deleting a station earlier could pull it from under its
// running thread. The storage, a member, goes after this body and so outlives them all.
TProductionRun::~TProductionRun() {
    for (TRunning& R : FRunning)
        if (!R.Ended) R.Station->Interrupt(QStringLiteral("the run was ended"));
    StopAll();
    for (TRunning& R : FRunning) {
        R.Thread->quit();
        R.Thread->wait();
        delete R.Station;
        delete R.Thread;
    }
}

bool TProductionRun::Start() {
    TRunStorageResult Opened = OpenRunStorage(FSettings);
    // FStorage keeps the allocator from the constructor here. FRecordFailed makes ExitStatus give
    // 1.
    if (!Opened.Storage) {
        FStartError = Opened.Error;
        FNeedsPassword = Opened.NeedsPassword;
        FStartWrongInput = Opened.WrongInput;
        FRecordFailed = true;
        return false;
    }
    // Must come before AddStations: a station made earlier would hold the allocator that this line
    // destroys.
    FStorage = std::move(Opened.Storage);
    for (const QString& Text : FStorage->Notices) emit Notice(Text);
    FStarted = true;
    FPatternWatch = std::make_unique<TPortWatch>();
    QStringList Folders;
    // Only patterns can bring new stations later; a port named outright gets its station at once,
    // present or not.
    for (const QString& Port : FSettings.Ports)
        if (IsPortPattern(Port)) Folders << Port;
    FPatternWatch->Follow(Folders);
    connect(FPatternWatch.get(), &TPortWatch::Changed, this, [this] {
        if (!FStopping) AddStations();
    });
    AddStations();
    emit CountsChanged(Counts());
    if (Allocator().Shared()) WatchSharedRun();
    // A run with nothing left to give (resumed after its last module) ends at once.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop after Start has returned, so Finished does not arrive in the
        // middle of the caller's Start.
        if (Allocator().Exhausted()) StopAll();
        FinishIfDone();
    });
    return true;
}

// A station waiting for a module or its port while the run's database cannot be reached tells so.
TStationView TProductionRun::Shown(const TStationView& View) const {
    if (FShown.Unavailable.isEmpty()) return View;
    // Only a copy is changed. The view in FViews keeps the station's own reason, which shows again
    // once the database is back.
    TStationView Told = View;
    if (View.State == TStationState::Waiting)
        Told.Reason = FShown.Unavailable;
    else if (View.State == TStationState::NoPort)
        Told.Reason = View.Reason + QStringLiteral("; ") + FShown.Unavailable;
    return Told;
}

// What the other benches did, and whether the database can be reached, change without a station
// of this bench: looked at twice a second.
void TProductionRun::WatchSharedRun() {
    auto* Watch = new QTimer(this);
    connect(Watch, &QTimer::timeout, this, [this] {
        const TRunCounts C = Counts();
        // Tells only the step between reachable and not. One error text giving way to another gets
        // no notice, but it does count as a change below.
        if (C.Unavailable.isEmpty() != FShown.Unavailable.isEmpty())
            emit Notice(C.Unavailable.isEmpty() ? QStringLiteral("the database is back; going on")
                                                : C.Unavailable);
        const bool Reached = C.Unavailable != FShown.Unavailable;
        if (Reached || C.RunProgrammed != FShown.RunProgrammed || C.RunFailed != FShown.RunFailed ||
            C.NextNodeId != FShown.NextNodeId)
            emit CountsChanged(C);
        // Must be set before the views are sent again, since Shown reads the reason from it.
        FShown = C;
        if (Reached)
            for (std::size_t i = 0; i < FViews.size(); ++i)
                emit StationChanged(int(i), Shown(FViews[i]));
        // Another bench may have used up the run's last allocation, which no station here would
        // report.
        if (!FStopping && Allocator().Exhausted()) StopAll();
        for (TRunning& R : FRunning)
            if (!R.Ended) R.Station->Wake();
    });
    // Taken before the first tick, so that tick tells only what has changed since.
    FShown = Counts();
    Watch->start(500);
}

void TProductionRun::AddStations() {
    for (const QString& Port : ExpandPorts(FSettings.Ports)) {
        // A matched path may itself contain one of the pattern characters; it is passed over.
        if (IsPortPattern(Port)) continue;
        // A station shows its port by the choice's name: "com6" is COM6's station.
        const std::optional<TPortChoice> Choice = ParsePortChoice(Port);
        const QString Name = Choice ? Choice->Name : Port;
        bool Known = false;
        // Views are kept after a station ends or its port goes, so a device that comes back does
        // not get a second station.
        for (const TStationView& View : FViews) Known = Known || View.Port == Name;
        if (!Known) AddStation(Port);
    }
}

void TProductionRun::AddStation(const QString& Port) {
    const std::optional<TPortChoice> Choice = ParsePortChoice(Port);
    if (!Choice) return;  // the options were checked: only a strange match of a pattern
    // FRunning and FViews grow together and never shrink, so one index names the same station in
    // both for the whole run.
    const int Index = int(FRunning.size());
    TRunning R;
    R.Thread = new QThread;
    R.Thread->setObjectName(QStringLiteral("Station %1").arg(Port));
    R.Station = new TStation(Index, *Choice, Allocator(), FStorage->Record.get());
    R.Station->moveToThread(R.Thread);
    // Asked before the thread starts, while nothing else can be changing the station.
    const TStationView View = R.Station->FirstView();
    FViews.push_back(View);
    // With this object as the context, the lambda runs in its thread, not the station's. Index is
    // captured by value, as the local is gone by then.
    connect(R.Station, &TStation::Changed, this,
            [this, Index](const TStationView& V) { OnStationChanged(Index, V); });
    connect(R.Station, &TStation::RecordFailed, this,
            [this](const QString& Error, const QString& Row) {
                // Several stations can run into the same broken record; the first report is told
                // and stops the run, later ones are dropped.
                if (FRecordFailed) return;
                FRecordFailed = true;
                emit Notice(
                    Row.isEmpty()
                        ? QStringLiteral("%1; stopping").arg(Error)
                        : QStringLiteral("%1; stopping. The row not recorded: %2").arg(Error, Row));
                RequestStop();
            });
    connect(R.Station, &TStation::Notice, this, &TProductionRun::Notice);
    connect(R.Station, &TStation::Ended, this, [this, Index] { OnStationEnded(Index); });
    connect(R.Thread, &QThread::started, R.Station, &TStation::Run);
    FRunning.push_back(R);
    // A stop or an interrupt may have been asked for before Start. The station hears of it before
    // its thread runs, so it cannot miss it.
    if (FStopping) R.Station->RequestStop();
    if (!FInterruptReason.isEmpty()) R.Station->Interrupt(FInterruptReason);
    R.Thread->start();
    emit StationChanged(Index, View);
}

void TProductionRun::OnStationChanged(int Index, const TStationView& View) {
    FViews[std::size_t(Index)] = View;
    emit StationChanged(Index, Shown(View));
    emit CountsChanged(Counts());
    // The run's last allocation used: the others end. One given back: a station waiting for it
    // may go on.
    if (!FStopping && Allocator().Exhausted()) StopAll();
    for (TRunning& R : FRunning)
        if (!R.Ended) R.Station->Wake();
}

void TProductionRun::OnStationEnded(int Index) {
    FRunning[std::size_t(Index)].Ended = true;
    // Only the thread's event loop ends here; the station and thread objects stay until the
    // destructor.
    FRunning[std::size_t(Index)].Thread->quit();
    FinishIfDone();
}

void TProductionRun::FinishIfDone() {
    // FFinished makes Finished go out once. FStarted matters because a run without stations counts
    // as all ended, so a stop asked for before Start would otherwise finish it.
    if (FFinished || !FStarted) return;
    const bool AllEnded =
        std::all_of(FRunning.begin(), FRunning.end(), [](const TRunning& R) { return R.Ended; });
    // All stations ended is not enough: a run whose patterns match nothing yet has no stations and
    // must go on watching.
    if (!AllEnded || !(FStopping || Allocator().Exhausted() || FRecordFailed)) return;
    FFinished = true;
    // A station that has ended may still have its thread winding down. Waiting first means that
    // none runs any more when Finished is heard.
    for (TRunning& R : FRunning) R.Thread->wait();
    emit Finished(ExitStatus());
}

void TProductionRun::StopAll() {
    FStopping = true;
    // Dropped with the flag set, so a device that appears now starts no new station.
    FPatternWatch.reset();
    for (TRunning& R : FRunning) R.Station->RequestStop();
}

void TProductionRun::RequestStop() {
    StopAll();
    FinishIfDone();
}

void TProductionRun::Interrupt(const QString& Reason) {
    // The first reason is kept, so the summary names what began the ending and not a later repeat.
    if (FInterruptReason.isEmpty()) FInterruptReason = Reason;
    for (TRunning& R : FRunning) R.Station->Interrupt(FInterruptReason);
    StopAll();
    FinishIfDone();
}

TRunCounts TProductionRun::Counts() const {
    TRunCounts C;
    for (const TStationView& View : FViews) {
        if (View.State != TStationState::Stopped) ++C.Stations;
        C.Programmed += View.Programmed;
        C.Failed += View.Failed;
        C.Already += View.Already;
    }
    C.Resumed = FStorage->Resumed;
    C.Count = FSettings.Count;
    // Done is the allocator's count, while Programmed above is summed from this bench's views. In
    // a shared run Done also serves as the run's total, so the two can differ.
    C.Done = Allocator().ProgrammedCount();
    C.NodeIdRanges = Allocator().ProgrammedRanges();
    if (Allocator().Shared()) {
        C.Shared = true;
        C.RunProgrammed = C.Done;
        C.RunFailed = Allocator().FailedAcrossBenches();
        C.Unavailable = Allocator().Unavailable();
    }
    // With nothing left to give, the node id stays empty and the plan row 0, which is how
    // SummaryLines knows it.
    if (const std::optional<TAllocation> Next = Allocator().Next()) {
        C.NextNodeId = NodeIdText(Next->NodeId);
        C.NextPlanRow = Next->PlanRow;
    }
    return C;
}

// The order of the checks decides. A failed record, failed module or refused module gives 1 even
// when everything was given out; an exhausted allocator then gives 0 before any absent port is
// held against the run.
int TProductionRun::ExitStatus() const {
    if (FRecordFailed) return 1;
    const TRunCounts C = Counts();
    if (C.Failed > 0) return 1;
    for (const TStationView& View : FViews)
        if (View.Refused > 0) return 1;
    if (Allocator().Exhausted()) return 0;  // all done, whichever ports did it
    for (const TStationView& View : FViews)
        if (!View.EverPresent) return 1;
    if (FViews.empty()) return 1;
    // A stop at 7 of a count of 10 gives RUN_STOPPED_STATUS; a stop of a run without a count gives
    // 0, as there was no target to miss.
    return FStopping && C.Count && C.Done < *C.Count ? RUN_STOPPED_STATUS : 0;
}

QStringList TProductionRun::SummaryLines() const {
    QStringList Lines;
    for (const TStationView& View : FViews) {
        QString Line = QStringLiteral("%1: %2 programmed").arg(View.Port).arg(View.Programmed);
        if (!View.ProgrammedIds.isEmpty()) Line += QStringLiteral(" (%1)").arg(View.ProgrammedIds);
        Line += QStringLiteral(", %1 failed").arg(View.Failed);
        if (View.Already > 0)
            Line += QStringLiteral(", %1 found programmed already").arg(View.Already);
        // As in ExitStatus, an absent port is not mentioned once the others have used up the run.
        if (!View.EverPresent && !Allocator().Exhausted())
            Line += QStringLiteral("; the port never came");
        Lines << Line + QLatin1Char('.');
    }
    const TRunCounts C = Counts();
    QString Run = QStringLiteral("%1 programmed, %2 failed").arg(C.Programmed).arg(C.Failed);
    if (C.Already > 0) Run += QStringLiteral(", %1 found programmed already").arg(C.Already);
    if (!C.NodeIdRanges.isEmpty()) Run += QStringLiteral("; node ids %1").arg(C.NodeIdRanges);
    if (C.Resumed > 0) Run += QStringLiteral(" (%1 before resuming)").arg(C.Resumed);
    if (C.Count) Run += QStringLiteral("; %1 of %2 done").arg(C.Done).arg(*C.Count);
    if (C.NextPlanRow > 0)
        Run += QStringLiteral("; the next plan row is %1 (node id %2)")
                   .arg(C.NextPlanRow)
                   .arg(C.NextNodeId);
    else if (!C.NextNodeId.isEmpty())
        Run += QStringLiteral("; the next node id is %1").arg(C.NextNodeId);
    else if (!FSettings.Plan.empty())
        Run += QStringLiteral("; every plan row is used");
    Run += QLatin1Char('.');
    // Interrupt sets FStopping too, so it is tested first. FStopping is also set when a run ends
    // by itself, hence the count test below: at 10 of 10 done, no "Stopped." is put in front.
    if (Interrupted())
        Run.prepend(QStringLiteral("Ended (%1). ").arg(FInterruptReason));
    else if (FStopping && !(C.Count && C.Done >= *C.Count))
        Run.prepend(QStringLiteral("Stopped. "));
    Lines << Run;
    return Lines;
}
