// A production run: one station a port, each in its own thread, one allocator of node ids and plan
// rows, one record. Made and driven in the presenter's thread, where all its signals arrive; the
// stations never touch the presenter's objects.
//
//   TProductionRun Run(Settings);
//   connect(&Run, &TProductionRun::StationChanged, ...);  // and CountsChanged, Notice, Finished
//   if (!Run.Start()) ... Run.StartError(), Run.ExitStatus()
//   ... Finished(ExitStatus) once every station has ended; SummaryLines() for the summary.
//
// Ports given as patterns (/dev/serial/by-id/*) are expanded at the start and again whenever the
// folder changes: each new match becomes a station of its own.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "RunSettings.h"
#include "RunStorage.h"
#include "StationView.h"

class QThread;

inline constexpr int RUN_STOPPED_STATUS = 3;
class TPortWatch;
class TStation;

class TProductionRun : public QObject {
    Q_OBJECT

public:
    explicit TProductionRun(TRunSettings Settings, QObject* Parent = nullptr);
    ~TProductionRun() override;  // interrupts stations still running and waits for them

    // Opens the record (setting right what a run cut short left), seeds a resumed run and starts
    // the stations. False when the record cannot be opened: StartError() tells why, nothing sent.
    bool Start();
    QString StartError() const { return FStartError; }
    // Start failed because the run's database asked for a password that none of libpq's ways gave.
    bool StartNeedsPassword() const { return FNeedsPassword; }
    // The exit status of a run that would not start: 2 for a log given wrong (missing with
    // --resume, or not readable whole), else 1.
    int StartStatus() const { return FStartWrongInput ? 2 : 1; }

    // Ends after the modules in hand: each is finished and recorded.
    void RequestStop();
    // Ends at once: a module in hand is recorded as "interrupted", with whether its write was sent.
    // Reason names the cause: "SIGTERM", "SIGHUP", "a second Ctrl+C".
    void Interrupt(const QString& Reason);

    int StationCount() const { return int(FViews.size()); }
    TStationView Station(int Index) const { return FViews.at(std::size_t(Index)); }
    TRunCounts Counts() const;
    bool Stopping() const { return FStopping; }
    bool Interrupted() const { return !FInterruptReason.isEmpty(); }
    bool IsFinished() const { return FFinished; }
    // 0 every module programmed, 1 a module failed or was refused (its block holds codes unknown
    // here that the profile must set), the record failed or a port never came, RUN_STOPPED_STATUS
    // stopped (Ctrl+C, Stop, a signal) before its count with no module failed.
    int ExitStatus() const;
    // The run's summary as the command line prints it: a line per station, then the run's.
    QStringList SummaryLines() const;

signals:
    void StationChanged(int Station, const TStationView& View);
    void CountsChanged(const TRunCounts& Counts);
    // Something the user must hear about the run as a whole: a torn row set right, a resumed run,
    // a record that can no longer be written.
    void Notice(const QString& Text);
    void Finished(int ExitStatus);

private:
    struct TRunning {
        QThread* Thread = nullptr;
        TStation* Station = nullptr;
        bool Ended = false;
    };

    void AddStations();
    void WatchSharedRun();
    TStationView Shown(const TStationView& View) const;
    void AddStation(const QString& Port);
    void OnStationChanged(int Index, const TStationView& View);
    void OnStationEnded(int Index);
    void StopAll();
    void FinishIfDone();

    TRunSettings FSettings;
    // The allocator alone until Start opens the storage (with the record) in its place.
    std::unique_ptr<TRunStorage> FStorage;
    TNodeAllocator& Allocator() const { return *FStorage->Allocator; }
    std::vector<TRunning> FRunning;
    std::vector<TStationView> FViews;
    std::unique_ptr<TPortWatch> FPatternWatch;
    bool FStarted = false;
    bool FStopping = false;
    bool FRecordFailed = false;
    bool FFinished = false;
    QString FInterruptReason;
    QString FStartError;
    bool FNeedsPassword = false;
    TRunCounts FShown;  // of a shared run, as last told
    bool FStartWrongInput = false;
};
