// One port of a production run, worked in its own thread with its own link: it waits for a module
// to answer a read of what it holds, takes an allocation (node id, plan row), writes, reads back
// to verify, asks the module who it is, has the module's row recorded, and waits for the module to
// go (no answer, or another block than the one just written: a module swapped behind a fixed
// adapter, whose block is then the next module's) before it looks for the next. The
// identification comes last because its reply has no fixed length: the link lets the line go
// quiet for a while after it before it sends anything more. A module that already holds this run's profile with a node id this run gave is not
// written again.
//
// Made in the presenter's thread and moved to the station's thread; Run() is that thread's work.
// RequestStop, Interrupt and Wake may be called from any thread.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ModuleSession.h"
#include "NodeAllocator.h"
#include "PortChoice.h"
#include "RunRecord.h"
#include "StationView.h"

class QEventLoop;
class TPortWatch;

class TStation : public QObject {
    Q_OBJECT

public:
    // Between two looks whether a module is still there, and for a port that would not open.
    static constexpr int GONE_LOOK_MS = 50;
    static constexpr int OPEN_RETRY_MS = 200;

    TStation(int Slot, TPortChoice Port, TNodeAllocator& Allocator, TRunRecord* Record);
    ~TStation() override;

    void RequestStop();                     // after the module in hand
    void Interrupt(const QString& Reason);  // the module in hand recorded as interrupted
    void Wake();                            // something it may wait for has changed

    // The station's work; returns when it has ended (Ended() follows).
    void Run();

signals:
    void Changed(const TStationView& View);
    void RecordFailed(const QString& Error, const QString& Row);
    // A module's block holds codes unknown here that the profile does not set.
    void Refused();
    void Ended();

private:
    bool Stopping() const { return FStop || FInterrupted || FEnd; }
    // Not stopping, and the allocator has ids left: once it has none, the station ends too.
    bool GoesOn();
    // A module answered the read of its block: Done with Held, or BadReply.
    bool WaitForModule(TModuleParams& Held, TOutcome& ReadOutcome);
    void Handle(const TModuleParams& Held, TOutcome ReadOutcome);
    // The module's model and version into the view and Row; left empty when it does not answer.
    void Identify(TRecordRow& Row);
    bool TakeAllocation(TAllocation& Taken);
    void WaitUntilGone(const std::vector<TModuleParams>& Known);
    // Waits Milliseconds, or until the station is stopped, the port's folder changes
    // (OnPortChange) or Wake() tells of another station's news (OnOthers).
    void Pause(int Milliseconds, bool OnPortChange, bool OnOthers = false);
    void Finish(TRecordRow Row, bool Ok, bool SetAside);
    void Show(TStationState State, const QString& Reason = {});
    TRecordRow NewRow() const;
    bool DeviceReplaced() const;

    const int FSlot;
    const TPortChoice FPort;
    TNodeAllocator& FAllocator;
    TRunRecord* FRecord;
    std::unique_ptr<TModuleSession> FSession;
    std::unique_ptr<TPortWatch> FWatch;
    QEventLoop* FWait = nullptr;
    bool FWaitForOthers = false;
    QString FOpenedTarget;  // the device file the open port is on, where there is one
    TStationView FView;
    std::set<quint16> FProgrammedIds;
    // The block a look for the module's going read from the module that took its place.
    std::optional<TModuleParams> FNextHeld;

    std::atomic<bool> FStop{false};
    std::atomic<bool> FInterrupted{false};
    std::atomic<bool> FEnd{false};  // the record failed or the run has all it needs
    QString FInterruptReason;       // set before FInterrupted
};
