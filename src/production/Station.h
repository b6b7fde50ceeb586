// One port of a production run, worked in its own thread with its own link: it waits for a module
// to answer a read of what it holds, takes an allocation (node id, plan row), writes and tells
// what the write came to (WriteSequence.h, judged by WriteRule.h), asks the module who it is, has
// the module's row recorded, and waits for the module to go (ModuleGoing.h) before it looks for
// the next. The identification comes last because its reply has no fixed length: the link lets
// the line go quiet for a while after it before it sends anything more. A module that already
// holds this run's profile with a node id this run gave is not written again.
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
#include "StationPause.h"
#include "StationView.h"

class TStationPort;

class TStation : public QObject {
    Q_OBJECT

public:
    // Between two tries of a port that would not open.
    static constexpr int OPEN_RETRY_MS = 200;
    // Reads of a module whose first answer was not a whole block, before it is judged.
    static constexpr int FIRST_READ_TRIES = 3;

    TStation(int Slot, TPortChoice Port, TNodeAllocator& Allocator, TRunRecord* Record);
    ~TStation() override;

    void RequestStop();                     // after the module in hand
    void Interrupt(const QString& Reason);  // the module in hand recorded at once
    void Wake();                            // something it may wait for has changed

    // The station's work; returns when it has ended (Ended() follows).
    void Run();
    // What the station shows until Run() tells more; only before its thread has started.
    TStationView FirstView() const { return FView; }

signals:
    void Changed(const TStationView& View);
    void RecordFailed(const QString& Error, const QString& Row);
    // About no module on the port now, such as one noted by the run before.
    void Notice(const QString& Text);
    void Ended();

private:
    struct TLook {
        TOutcome Outcome = TOutcome::Done;
        TModuleParams Held{};
    };
    // A row's allocation and what becomes of it once the row is in.
    struct TSettling {
        int Index = -1;
        TNodeAllocator::TSettle How = TNodeAllocator::TSettle::NotHeld;
    };

    bool Stopping() const { return FStop || FInterrupted || FEnd; }
    // Not stopping, and the allocator has ids left: once it has none, the station ends too.
    bool GoesOn();
    QString EndedBy() const;
    // The first answer of a module on the port; nothing once the station ends.
    std::optional<TLook> WaitForModule();
    // A first answer that is not a whole block is asked again a few times.
    TLook ReadAgain(TLook Look);
    void Handle(TLook Look);
    bool HandledAsProgrammedBefore(const TModuleParams& Held, TRecordRow Row);
    void Program(const TModuleParams& Held, TRecordRow Row);
    // The note a cut-short run left for this port: settled by the first module that answers
    // there. Gives true when that is the noted module, holding the write, now recorded.
    bool SettleLeftInHand(const TLook& Look);
    bool RecordNoted(const TLeftInHand& Left, TRecordRow& Row, const QString& Why,
                     const QString& WhatNow);
    void RecordLeftUnsettled();
    // The module's model and version into the view and Row; left empty when it does not answer.
    void Identify(TRecordRow& Row);
    // Records the row, then settles its allocation; "ok" is told only once the row is in.
    void Finish(const TRecordRow& Row, const std::optional<TSettling>& Settling);
    void TellUnrecorded(const TRecordRow& Row);
    void GiveBackNow(std::optional<TSettling>& Settling);
    void AwaitGoing(const std::vector<TModuleParams>& Known);
    void Show(TStationState State, const QString& Reason = {});
    TRecordRow NewRow() const;

    const int FSlot;
    const TPortChoice FPortChoice;
    TNodeAllocator& FAllocator;
    TRunRecord* FRecord;
    std::unique_ptr<TStationPort> FPort;
    TStationPause FPause;
    TStationView FView;
    std::set<quint16> FProgrammedIds;
    std::optional<TLeftInHand> FLeft;
    // The block a look for the module's going read from the module that took its place.
    std::optional<TModuleParams> FNextHeld;

    std::atomic<bool> FStop{false};
    std::atomic<bool> FInterrupted{false};
    std::atomic<bool> FEnd{false};  // the record failed or the run has all it needs
    QString FInterruptReason;       // set before FInterrupted
};
