#include "Station.h"

#include "AllocationWait.h"
#include "BlockText.h"
#include "CsvText.h"
#include "Fields.h"
#include "ModuleGoing.h"
#include "Plan.h"
#include "PortMap.h"
#include "StationPort.h"
#include "WriteSequence.h"

namespace {

// An identifier field's digits; every block has them.
QString IdText(const char* Key, const TModuleParams& Params) {
    return ValueText(*FieldByKey(QLatin1String(Key)), Params).value_or(QString());
}

TModuleOutcome ReadFailureOutcome(TOutcome Outcome) {
    return Outcome == TOutcome::NoAnswer ? TModuleOutcome::NoAnswer : TModuleOutcome::Failed;
}

}  // namespace

TStation::TStation(int Slot, TPortChoice Port, TNodeAllocator& Allocator, TRunRecord* Record)
    : FSlot(Slot),
      FPortChoice(std::move(Port)),
      FAllocator(Allocator),
      FRecord(Record),
      FPause([this] { return !GoesOn(); }) {
    FView.Port = FPortChoice.Name;
    FView.Device = ChoiceDevice(FPortChoice);
    // A device there as the run starts has been there during the run, also when the run is
    // stopped before the station has looked at its port.
    FView.EverPresent = DeviceExists(FView.Device);
    FView.State = FView.EverPresent ? TStationState::Waiting : TStationState::NoPort;
}

TStation::~TStation() = default;

void TStation::RequestStop() {
    FStop = true;
    Wake();
}

void TStation::Interrupt(const QString& Reason) {
    // The first reason stays, even if a second interruption follows. It is stored before the flag,
    // because Handle reads it once it has seen the flag.
    if (!FInterrupted) {
        FInterruptReason = Reason;
        FInterrupted = true;
    }
    Wake();
}

void TStation::Wake() {
    QMetaObject::invokeMethod(
        this, [this] { FPause.Wake(); }, Qt::QueuedConnection);
}

QString TStation::EndedBy() const { return FInterrupted ? FInterruptReason : QString(); }

void TStation::Show(TStationState State, const QString& Reason) {
    FView.State = State;
    FView.Reason = Reason;
    FView.Device = ChoiceDevice(FPortChoice);
    FView.EverPresent = FView.EverPresent || (FPort && FPort->EverPresent());
    emit Changed(FView);
}

// More than a question: finding the allocator exhausted sets FEnd, which ends this station even if
// another one used up the last allocation.
bool TStation::GoesOn() {
    if (FAllocator.Exhausted()) FEnd = true;
    return !Stopping();
}

void TStation::Run() {
    FPort = std::make_unique<TStationPort>(FPortChoice);
    if (FRecord) FLeft = FRecord->AdoptLeftInHand(FSlot, FPortChoice.Name);
    while (GoesOn()) {
        std::optional<TLook> Look = WaitForModule();
        if (!Look) break;
        Handle(*Look);
    }
    RecordLeftUnsettled();
    FPort.reset();
    Show(TStationState::Stopped);
    emit Ended();
}

std::optional<TStation::TLook> TStation::WaitForModule() {
    if (FNextHeld) {
        TLook Look;
        Look.Held = *FNextHeld;
        FNextHeld.reset();
        if (GoesOn()) return Look;
        return std::nullopt;
    }
    TStationState Shown = TStationState::Stopped;
    while (GoesOn()) {
        const TStationPort::TReady Ready = FPort->Ready();
        if (Ready != TStationPort::TReady::Open) {
            const bool Missing = Ready == TStationPort::TReady::Missing;
            if (Shown != TStationState::NoPort)
                Show(Shown = TStationState::NoPort,
                     Missing ? QString::fromLatin1(PORT_NOT_THERE) : FPort->Reason());
            FPause.For(Missing ? TPortWatch::FALLBACK_MS : OPEN_RETRY_MS,
                       TStationPause::TWakeOn::PortChange, &FPort->Watch());
            continue;
        }
        if (Shown != TStationState::Waiting)
            Show(Shown = TStationState::Waiting, QStringLiteral("no module answers"));
        TLook Look;
        Look.Outcome = FPort->Session().Read(Look.Held);
        if (Look.Outcome != TOutcome::NoAnswer) return Look;
    }
    return std::nullopt;
}

TRecordRow TStation::NewRow() const {
    TRecordRow Row;
    Row.Port = FPortChoice.Name;
    return Row;
}

void TStation::Identify(TRecordRow& Row) {
    TIdentification Id;
    // Nothing more is sent once the run has been interrupted.
    if (FInterrupted || FPort->Session().Identify(Id) != TOutcome::Done) return;
    FView.Model = Row.Model = PrintableText(Id.Model);
    FView.Version = Row.Version = PrintableText(Id.Version);
}

// The row could not be recorded: the module is told programmed but unrecorded, never "ok", and
// the run stops.
void TStation::TellUnrecorded(const TRecordRow& Row) {
    FEnd = true;
    const QString Error = FRecord->Error();
    emit RecordFailed(Error, Csv::Row({Row.Port, Row.Model, Row.Version, Row.NodeId,
                                       OutcomeWord(Row.Outcome), Row.Detail}));
    FView.SetAside = true;
    ++FView.Failed;
    if (Row.Outcome == TModuleOutcome::Ok) {
        FView.Outcome = QStringLiteral("programmed, not recorded");
        Show(TStationState::Failed,
             QStringLiteral("programmed with node id %1, but its row could not be recorded (%2)")
                 .arg(Row.NodeId, Error));
    } else {
        FView.Outcome = OutcomeWord(Row.Outcome) + QStringLiteral(", not recorded");
        Show(TStationState::Failed,
             QStringLiteral("its row could not be recorded (%1)").arg(Error));
    }
}

void TStation::Finish(const TRecordRow& Row, const std::optional<TSettling>& Settling) {
    FView.Outcome = OutcomeWord(Row.Outcome);
    FView.SetAside = SetsAside(Row.Outcome);
    FView.NodeId = Row.NodeId;
    FView.PlanRow = Row.PlanRow;
    ++FView.Finished;
    const TRunRecord::TAdded Added =
        FRecord ? FRecord->Add(FSlot, Row) : TRunRecord::TAdded::Recorded;
    if (Added != TRunRecord::TAdded::Recorded) {
        // Its allocation stays spent whatever the module holds: the in-hand note stays too, and
        // the resume records the module.
        if (Settling) FAllocator.Settle(Settling->Index, TNodeAllocator::TSettle::MayHold);
        TellUnrecorded(Row);
        return;
    }
    if (Settling) FAllocator.Settle(Settling->Index, Settling->How);
    const bool Done =
        Row.Outcome == TModuleOutcome::Ok || Row.Outcome == TModuleOutcome::AlreadyProgrammed;
    if (Row.Outcome == TModuleOutcome::Ok) {
        bool Hex = false;
        const uint Id = Row.NodeId.toUInt(&Hex, 16);
        if (Hex) FProgrammedIds.insert(quint16(Id));
        FView.ProgrammedIds = NodeIdRanges(FProgrammedIds);
        ++FView.Programmed;
    } else if (Row.Outcome == TModuleOutcome::AlreadyProgrammed) {
        ++FView.Already;
    } else if (Row.Outcome == TModuleOutcome::Refused) {
        ++FView.Refused;
    } else {
        ++FView.Failed;
    }
    Show(Done ? TStationState::Done : TStationState::Failed, Row.Detail);
}

// An allocation the module does not hold goes back before the module identifies itself, so that
// a station waiting for one takes it at once.
void TStation::GiveBackNow(std::optional<TSettling>& Settling) {
    FAllocator.Settle(Settling->Index, TNodeAllocator::TSettle::NotHeld);
    Settling.reset();
    Show(TStationState::Programming, QStringLiteral("identifying"));
}

void TStation::AwaitGoing(const std::vector<TModuleParams>& Known) {
    FNextHeld = WaitUntilGone(
        *FPort, FPause, [this] { return !GoesOn(); }, Known);
}

bool TStation::SettleLeftInHand(const TLook& Look) {
    if (!FLeft) return false;
    TLeftInHand Left = *FLeft;
    FLeft.reset();
    TRecordRow Row = Left.Row;
    Row.Port = FPortChoice.Name;
    const bool Holds = Look.Outcome == TOutcome::Done && Left.Written && Look.Held == *Left.Written;
    if (Holds) {
        FView.Model.clear();
        FView.Version.clear();
        Row.Outcome = TModuleOutcome::Ok;
        Row.Detail = QStringLiteral(
            "the run before ended between its write and its row; it holds what was written, "
            "so it was not written again");
        Identify(Row);
        Finish(Row, TSettling{Left.AllocationIndex, TNodeAllocator::TSettle::Programmed});
        AwaitGoing({Look.Held});
        return true;
    }
    if (Left.Recorded) {
        FRecord->ForgetInHand(FSlot);  // its "may hold" row is in already
        return false;
    }
    Row.Model.clear();
    Row.Version.clear();
    // The module on the port is not told to be set aside: it goes on to be programmed as a
    // module of its own.
    if (!RecordNoted(Left, Row,
                     QStringLiteral("the module on the port does not hold what was written"),
                     QStringLiteral("the module on %1 now does not hold that write and is "
                                    "programmed as a new one: if it is another module, find the "
                                    "noted one and set it aside")
                         .arg(FPortChoice.Name)))
        return true;
    Show(TStationState::Programming, QStringLiteral("reading"));
    return false;
}

// The noted module's "may hold" row, wherever that module is now, and the notice naming the
// identifiers it held; false when the row could not be recorded.
bool TStation::RecordNoted(const TLeftInHand& Left, TRecordRow& Row, const QString& Why,
                           const QString& WhatNow) {
    Row.Outcome = TModuleOutcome::MayHold;
    Row.Detail = QStringLiteral(
                     "the run before ended between its write and its row, and %1; the module "
                     "noted may hold node id %2, which is not given again: set it aside")
                     .arg(Why, Row.NodeId);
    const QString Told =
        QStringLiteral(
            "%1: node id %2, noted by the run before for the module then on %1 (it held net id "
            "%3, node id %4), may be in that module and is not given again; %5")
            .arg(FPortChoice.Name, Row.NodeId, Row.HeldNetId, Row.HeldNodeId, WhatNow);
    FAllocator.Settle(Left.AllocationIndex, TNodeAllocator::TSettle::MayHold);
    if (FRecord->Add(FSlot, Row) != TRunRecord::TAdded::Recorded) {
        TellUnrecorded(Row);
        return false;
    }
    ++FView.Failed;
    emit Notice(Told);
    return true;
}

// The run ends before any module answered on the noted port: the noted module is recorded as
// "may hold", so that the log shows its id, and stays noted for a later resume to find it.
void TStation::RecordLeftUnsettled() {
    if (!FLeft || FLeft->Recorded || !FRecord) return;
    const TLeftInHand Left = *FLeft;
    FLeft.reset();
    TRecordRow Row = Left.Row;
    Row.Port = FPortChoice.Name;
    if (RecordNoted(Left, Row, QStringLiteral("no module answered on the port in the run after it"),
                    QStringLiteral("no module answered on %1 to tell: set that module aside")
                        .arg(FPortChoice.Name)) &&
        Left.Written)
        FRecord->NoteInHand(FSlot, Row, *Left.Written);
}

// The module in hand is read again after a stop too (a stop finishes it); only an end at once
// cuts it short.
TStation::TLook TStation::ReadAgain(TLook Look) {
    for (int Try = 1; Try < FIRST_READ_TRIES && Look.Outcome == TOutcome::BadReply; ++Try) {
        if (FInterrupted || FPort->Gone()) break;
        FPause.For(GONE_LOOK_MS, TStationPause::TWakeOn::Stop);
        Look.Outcome = FPort->Session().Read(Look.Held);
    }
    return Look;
}

void TStation::Handle(TLook Look) {
    FView.Model.clear();
    FView.Version.clear();
    FView.HeldNetId.clear();
    FView.HeldNodeId.clear();
    FView.NodeId.clear();
    FView.PlanRow = 0;
    FView.WriteSent = false;
    Show(TStationState::Programming, QStringLiteral("reading"));

    TRecordRow Row = NewRow();
    Look = ReadAgain(Look);
    if (SettleLeftInHand(Look)) return;
    if (Look.Outcome == TOutcome::BadReply && FInterrupted) {
        Row.Outcome = TModuleOutcome::Interrupted;
        Row.Detail = QStringLiteral("%1 before anything was written").arg(FInterruptReason);
        Finish(Row, std::nullopt);
        return;
    }
    if (Look.Outcome != TOutcome::Done) {
        Row.Outcome = ReadFailureOutcome(Look.Outcome);
        Row.Detail = QStringLiteral("read: ") + FPort->Session().Failure();
        Identify(Row);
        Finish(Row, std::nullopt);
        AwaitGoing({});  // the same module until it goes, whatever it answers next
        return;
    }
    FView.HeldNetId = Row.HeldNetId = IdText("net_id", Look.Held);
    FView.HeldNodeId = Row.HeldNodeId = IdText("node_id", Look.Held);
    if (HandledAsProgrammedBefore(Look.Held, Row)) return;
    Program(Look.Held, Row);
}

// Plugged in again after it was programmed in this run: left as it is.
bool TStation::HandledAsProgrammedBefore(const TModuleParams& Held, TRecordRow Row) {
    const std::optional<TAllocation> Earlier = FAllocator.ProgrammedWith(NodeIdOf(Held));
    if (!Earlier) return false;
    TModuleParams Expected = Held;
    Earlier->Edits.ApplyTo(Expected);
    SetNodeId(Expected, Earlier->NodeId);
    if (Expected != Held) return false;
    Row.NodeId = NodeIdText(Earlier->NodeId);
    Row.PlanRow = Earlier->PlanRow;
    Row.Outcome = TModuleOutcome::AlreadyProgrammed;
    Row.Detail = QStringLiteral("it holds this run's profile with node id %1; not written again")
                     .arg(Row.NodeId);
    Identify(Row);
    Finish(Row, std::nullopt);
    AwaitGoing({Held});
    return true;
}

void TStation::Program(const TModuleParams& Held, TRecordRow Row) {
    TAllocation Given;
    const TAllocationWait Waited = WaitForAllocation(
        FAllocator, FPause, [this] { return Stopping(); },
        [this](const QString& Why) { Show(TStationState::Programming, Why); }, Given);
    if (Waited == TAllocationWait::Exhausted) FEnd = true;
    if (Waited != TAllocationWait::Given) return;
    using TSettle = TNodeAllocator::TSettle;
    Row.NodeId = FView.NodeId = NodeIdText(Given.NodeId);
    Row.PlanRow = FView.PlanRow = Given.PlanRow;
    TModuleParams Written = Held;
    Given.Edits.ApplyTo(Written);
    SetNodeId(Written, Given.NodeId);

    // What the module holds unknown here, and the profile does not set, is not written back.
    const std::vector<TUnknownCode> Unknown = UnknownCodes(Written);
    if (!Unknown.empty()) {
        Row.Outcome = TModuleOutcome::Refused;
        Row.Detail = QStringLiteral(
                         "the module holds codes this program does not know; nothing "
                         "was written: ") +
                     UnknownCodesText(Unknown, TSetBy::ProfileKey);
        std::optional<TSettling> Settling = TSettling{Given.Index, TSettle::NotHeld};
        GiveBackNow(Settling);
        Identify(Row);
        Finish(Row, Settling);
        AwaitGoing({Held});
        return;
    }
    if (FInterrupted) {
        Row.Outcome = TModuleOutcome::Interrupted;
        Row.Detail = QStringLiteral("%1 before anything was written").arg(FInterruptReason);
        Finish(Row, TSettling{Given.Index, TSettle::NotHeld});
        return;
    }
    // From here on the allocation is spent: the write is going on the line.
    if (!FAllocator.Sent(Given.Index)) {
        FAllocator.Settle(Given.Index, TSettle::NotHeld);
        FEnd = true;
        emit RecordFailed(QStringLiteral("the node ids cannot be reached"), QString());
        return;
    }
    if (FRecord && !FRecord->NoteInHand(FSlot, Row, Written)) {
        FAllocator.Settle(Given.Index, TSettle::NotHeld);  // nothing was sent
        FEnd = true;
        emit RecordFailed(FRecord->Error(), QString());
        return;
    }
    Show(TStationState::Programming, QStringLiteral("writing"));
    FView.WriteSent = true;
    TWriteSequence Sequence(
        FPort->Session(), [this] { return EndedBy(); },
        [this](const QString& Step) { Show(TStationState::Programming, Step); });
    const TWriteEvidence Evidence = Sequence.Run(Held, Written, Given.NodeId);
    const TWriteVerdict Verdict = JudgeWrite(Evidence);
    Row.Outcome = Verdict.Outcome;
    Row.Detail = Verdict.Detail;
    std::optional<TSettling> Settling = TSettling{Given.Index, Verdict.Settle};
    if (Verdict.Settle == TSettle::NotHeld) GiveBackNow(Settling);
    Identify(Row);
    Finish(Row, Settling);
    if (!Evidence.EndedBy.isEmpty()) {
        // Noted again: a resumed run reads whether the module holds the write.
        if (FRecord && Verdict.Outcome == TModuleOutcome::MayHold)
            FRecord->NoteInHand(FSlot, Row, Written);
        return;
    }
    std::vector<TModuleParams> Known{Held, Written};
    if (Evidence.ReadBack) Known.push_back(*Evidence.ReadBack);
    if (Verdict.Outcome == TModuleOutcome::Ok) Known = {Written};
    AwaitGoing(Known);
}
