#include "Station.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "BlockText.h"
#include "CsvText.h"
#include "Fields.h"
#include "Plan.h"
#include "PortMap.h"
#include "PortWatch.h"

namespace {

// An identifier field's digits; every block has them.
QString IdText(const char* Key, const TModuleParams& Params) {
    return ValueText(*FieldByKey(QLatin1String(Key)), Params).value_or(QString());
}

TModuleOutcome OutcomeOf(TOutcome Outcome) {
    return Outcome == TOutcome::NoAnswer ? TModuleOutcome::NoAnswer : TModuleOutcome::Failed;
}

}  // namespace

TStation::TStation(int Slot, TPortChoice Port, TNodeAllocator& Allocator, TRunRecord* Record)
    : FSlot(Slot), FPort(std::move(Port)), FAllocator(Allocator), FRecord(Record) {
    FView.Port = FPort.Name;
    FView.Device = ChoiceDevice(FPort);
}

TStation::~TStation() = default;

void TStation::RequestStop() {
    FStop = true;
    Wake();
}

void TStation::Interrupt(const QString& Reason) {
    if (!FInterrupted) {
        FInterruptReason = Reason;
        FInterrupted = true;
    }
    Wake();
}

void TStation::Wake() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Another station's news matters only to a wait for an allocation; a stop to any.
            if (FWait && (FWaitForOthers || Stopping())) FWait->quit();
        },
        Qt::QueuedConnection);
}

void TStation::Show(TStationState State, const QString& Reason) {
    FView.State = State;
    FView.Reason = Reason;
    FView.Device = ChoiceDevice(FPort);
    emit Changed(FView);
}

bool TStation::GoesOn() {
    if (FAllocator.Exhausted()) FEnd = true;
    return !Stopping();
}

void TStation::Pause(int Milliseconds, bool OnPortChange, bool OnOthers) {
    if (!GoesOn()) return;
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    if (OnPortChange) connect(FWatch.get(), &TPortWatch::Changed, &Loop, &QEventLoop::quit);
    FWait = &Loop;
    FWaitForOthers = OnOthers;
    Loop.exec();
    FWait = nullptr;
    FWaitForOthers = false;
}

void TStation::Run() {
    FSession = std::make_unique<TModuleSession>(FPort);
    FWatch = std::make_unique<TPortWatch>();
    while (GoesOn()) {
        TModuleParams Held{};
        TOutcome ReadOutcome = TOutcome::Done;
        if (!WaitForModule(Held, ReadOutcome)) break;
        Handle(Held, ReadOutcome);
    }
    FSession->Close();
    FSession.reset();
    FWatch.reset();
    Show(TStationState::Stopped);
    emit Ended();
}

bool TStation::WaitForModule(TModuleParams& Held, TOutcome& ReadOutcome) {
    if (FNextHeld) {
        Held = *FNextHeld;
        FNextHeld.reset();
        ReadOutcome = TOutcome::Done;
        return GoesOn();
    }
    TStationState Shown = TStationState::Stopped;
    while (GoesOn()) {
        const QString Device = ChoiceDevice(FPort);
        FWatch->Follow({Device, FPort.Port > 0 ? PortsDirectory() + QLatin1Char('/') + FPort.Name
                                               : QString()});
        if (!FSession->IsOpen() || FSession->PortLost() || DeviceReplaced()) {
            FSession->Close();
            if (!DeviceExists(Device)) {
                if (Shown != TStationState::NoPort)
                    Show(Shown = TStationState::NoPort, QLatin1String(PORT_NOT_THERE));
                Pause(TPortWatch::FALLBACK_MS, true);
                continue;
            }
            FView.EverPresent = true;
            FOpenedTarget = QFileInfo(Device).canonicalFilePath();
            if (!FSession->Open()) {
                if (Shown != TStationState::NoPort)
                    Show(Shown = TStationState::NoPort, FSession->Failure());
                Pause(OPEN_RETRY_MS, true);
                continue;
            }
        }
        if (Shown != TStationState::Waiting)
            Show(Shown = TStationState::Waiting, QStringLiteral("no module answers"));
        ReadOutcome = FSession->Read(Held);
        if (ReadOutcome != TOutcome::NoAnswer) return true;
    }
    return false;
}

// The port's link or device no longer leads where the open port went: unplugged, or another
// adapter in its place. Told by the file system at once, where the hang-up may come later.
bool TStation::DeviceReplaced() const {
    return !FOpenedTarget.isEmpty() &&
           QFileInfo(ChoiceDevice(FPort)).canonicalFilePath() != FOpenedTarget;
}

TRecordRow TStation::NewRow() const {
    TRecordRow Row;
    Row.Port = FPort.Name;
    return Row;
}

void TStation::Identify(TRecordRow& Row) {
    TIdentification Id;
    // Nothing more is sent once the run has been interrupted.
    if (FInterrupted || FSession->Identify(Id) != TOutcome::Done) return;
    FView.Model = Row.Model = PrintableText(Id.Model);
    FView.Version = Row.Version = PrintableText(Id.Version);
}

void TStation::Finish(TRecordRow Row, bool Ok, bool SetAside) {
    FView.Outcome = OutcomeWord(Row.Outcome);
    FView.SetAside = SetAside;
    FView.NodeId = Row.NodeId;
    FView.PlanRow = Row.PlanRow;
    if (FRecord && FRecord->Add(FSlot, Row) != TRunRecord::TAdded::Recorded) {
        FEnd = true;
        emit RecordFailed(FRecord->Error(), Csv::Row({Row.Port, Row.Model, Row.Version, Row.NodeId,
                                                      OutcomeWord(Row.Outcome), Row.Detail}));
    }
    ++FView.Finished;
    const bool Already = Row.Outcome == TModuleOutcome::AlreadyProgrammed;
    if (Already)
        ++FView.Already;
    else if (Ok)
        ++FView.Programmed;
    else if (Row.Outcome != TModuleOutcome::Refused)
        ++FView.Failed;
    Show(Ok ? TStationState::Done : TStationState::Failed, Row.Detail);
}

bool TStation::TakeAllocation(TAllocation& Taken) {
    for (;;) {
        switch (FAllocator.Take(Taken)) {
            case TNodeAllocator::TTake::Given:
                return true;
            case TNodeAllocator::TTake::Exhausted:
                FEnd = true;
                return false;
            case TNodeAllocator::TTake::AllInHand:
            case TNodeAllocator::TTake::Unavailable: {
                if (Stopping()) return false;
                const QString Why = FAllocator.Unavailable();
                Show(TStationState::Programming,
                     Why.isEmpty()
                         ? QStringLiteral("waiting: the node ids left are with modules in hand")
                         : QStringLiteral("waiting: %1").arg(Why));
                Pause(OPEN_RETRY_MS, false, true);
                if (Stopping()) return false;
            }
        }
    }
}

void TStation::Handle(const TModuleParams& Held, TOutcome ReadOutcome) {
    FView.Model.clear();
    FView.Version.clear();
    FView.HeldNetId.clear();
    FView.HeldNodeId.clear();
    FView.NodeId.clear();
    FView.PlanRow = 0;
    FView.WriteSent = false;
    Show(TStationState::Programming, QStringLiteral("reading"));

    TRecordRow Row = NewRow();
    const auto Failure = [&](TOutcome Outcome, const QString& Step) {
        Row.Outcome = OutcomeOf(Outcome);
        Row.Detail = Step + QStringLiteral(": ") + FSession->Failure();
    };

    if (ReadOutcome != TOutcome::Done) {
        Failure(ReadOutcome, QStringLiteral("read"));
        Identify(Row);
        Finish(Row, false, true);
        WaitUntilGone({});
        return;
    }
    FView.HeldNetId = Row.HeldNetId = IdText("net_id", Held);
    FView.HeldNodeId = Row.HeldNodeId = IdText("node_id", Held);

    // Plugged in again after it was programmed in this run: left as it is.
    if (const std::optional<TAllocation> Earlier = FAllocator.ProgrammedWith(NodeIdOf(Held))) {
        TModuleParams Expected = Held;
        Earlier->Edits.ApplyTo(Expected);
        SetNodeId(Expected, Earlier->NodeId);
        if (Expected == Held) {
            Row.NodeId = NodeIdText(Earlier->NodeId);
            Row.PlanRow = Earlier->PlanRow;
            Row.Outcome = TModuleOutcome::AlreadyProgrammed;
            Row.Detail = QStringLiteral(
                             "it holds this run's profile with node id %1; not written "
                             "again")
                             .arg(Row.NodeId);
            Identify(Row);
            Finish(Row, true, false);
            WaitUntilGone({Held});
            return;
        }
    }

    TAllocation Given;
    if (!TakeAllocation(Given)) return;
    Row.NodeId = FView.NodeId = NodeIdText(Given.NodeId);
    Row.PlanRow = FView.PlanRow = Given.PlanRow;
    TModuleParams Written = Held;
    Given.Edits.ApplyTo(Written);
    SetNodeId(Written, Given.NodeId);
    // What the module holds unknown here, and the profile does not set, is not written back. Every
    // module of its kind would meet the same: the run ends for the profile to be set right.
    const std::vector<TUnknownCode> Unknown = UnknownCodes(Written);
    if (!Unknown.empty()) {
        FAllocator.Settle(Given.Index, TNodeAllocator::TSettle::NotHeld);
        Row.Outcome = TModuleOutcome::Refused;
        Row.Detail = QStringLiteral(
                         "the module holds codes this program does not know; nothing "
                         "was written: ") +
                     UnknownCodesText(Unknown, TSetBy::ProfileKey);
        ++FView.Refused;
        Identify(Row);
        Finish(Row, false, false);
        emit Refused();
        return;
    }

    const auto Interrupted = [&](bool Sent) {
        Row.Outcome = TModuleOutcome::Interrupted;
        Row.Detail = QStringLiteral("%1 %2").arg(
            FInterruptReason, Sent ? QStringLiteral("after its write had been sent")
                                   : QStringLiteral("before anything was written"));
        FView.WriteSent = Sent;
        FAllocator.Settle(Given.Index, TNodeAllocator::TSettle::NotHeld);
        Finish(Row, false, Sent);
    };
    if (FInterrupted) return Interrupted(false);
    if (FRecord && !FRecord->NoteInHand(FSlot, Row, Written)) {
        FAllocator.Settle(Given.Index, TNodeAllocator::TSettle::NotHeld);
        FEnd = true;
        emit RecordFailed(FRecord->Error(), QString());
        return;
    }
    Show(TStationState::Programming, QStringLiteral("writing"));
    FView.WriteSent = true;
    const TOutcome WriteOutcome = FSession->Write(Written);
    if (FInterrupted) return Interrupted(true);
    bool Ok = false;
    std::vector<TModuleParams> Known{Held, Written};
    if (WriteOutcome != TOutcome::Done) {
        Failure(WriteOutcome, QStringLiteral("write"));
    } else {
        Show(TStationState::Programming, QStringLiteral("verifying"));
        TModuleParams Back{};
        const TOutcome BackOutcome = FSession->Read(Back);
        if (FInterrupted) return Interrupted(true);
        if (BackOutcome != TOutcome::Done) {
            Failure(BackOutcome, QStringLiteral("read back"));
        } else if (Back != Written) {
            Known.push_back(Back);
            Row.Outcome = TModuleOutcome::VerifyFailed;
            Row.Detail = (UnknownCodes(Back).empty()
                              ? QStringLiteral("confirmed, but reads back differently: ")
                              : QStringLiteral("confirmed, but reads back a block that is not "
                                               "valid: ")) +
                         NotHeld(Written, Back);
        } else {
            Ok = true;
            Row.Outcome = TModuleOutcome::Ok;
        }
    }
    if (Ok) {
        FAllocator.Settle(Given.Index, TNodeAllocator::TSettle::Programmed);
        FProgrammedIds.insert(Given.NodeId);
        FView.ProgrammedIds = NodeIdRanges(FProgrammedIds);
    } else {
        FAllocator.Settle(Given.Index, TNodeAllocator::TSettle::NotHeld);
    }
    Identify(Row);
    Finish(Row, Ok, !Ok);
    if (Ok) Known = {Written};
    WaitUntilGone(Known);
}

// Known holds the blocks the module has shown; another block means another module, whose block
// is kept for its turn. Without one (its block could not be read) only its silence or a block read
// whole tells that it has gone.
void TStation::WaitUntilGone(const std::vector<TModuleParams>& Known) {
    while (!Stopping()) {
        if (!FSession->IsOpen() || FSession->PortLost()) return;
        Pause(GONE_LOOK_MS, false);
        if (Stopping() || DeviceReplaced()) return;
        TModuleParams Now{};
        const TOutcome Look = FSession->Read(Now);
        if (Look == TOutcome::NoAnswer) return;
        if (Look == TOutcome::BadReply) {
            if (Known.empty()) continue;
            return;
        }
        if (std::find(Known.begin(), Known.end(), Now) == Known.end()) {
            FNextHeld = Now;
            return;
        }
    }
}
