// What a presenter shows of a production run: each station's state and the run's counts. Plain
// values, copied across threads with the signals that carry them.
#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

enum class TStationState {
    NoPort,       // the port's device is not there (yet)
    Waiting,      // the port is there, no module answers
    Programming,  // a module in hand
    Done,         // its module programmed (or found programmed already); waiting for it to go
    Failed,       // its module failed: to be set aside; waiting for it to go
    Stopped       // the station has ended
};

// The reason of a station in NoPort whose device is missing (rather than there but refused).
inline constexpr char PORT_NOT_THERE[] = "the port is not there";

struct TStationView {
    QString Port;    // as given or found: COM3, /dev/serial/by-id/usb-...
    QString Device;  // what it opens now
    TStationState State = TStationState::NoPort;
    QString Model, Version;  // of the module in hand or last seen
    // What the module held before the write, as hexadecimal digits; empty before it was read.
    QString HeldNetId, HeldNodeId;
    QString NodeId;   // given to the module in hand or last finished; empty when none
    int PlanRow = 0;  // from 1; 0 without a plan
    QString Outcome;  // of the last finished module: ok, verify failed, ... already programmed
    QString Reason;   // one line on what went wrong, or what the station waits for
    bool SetAside = false;     // the last module failed and must be set aside
    bool WriteSent = false;    // the last module's write had been sent
    bool EverPresent = false;  // the port's device has been there during the run
    int Finished = 0;  // modules finished on this station: a new value, a new result to show
    int Programmed = 0, Failed = 0, Already = 0;
    int Refused = 0;        // modules not written: their block holds codes the profile must set
    QString ProgrammedIds;  // this station's node ids, as ranges
};

struct TRunCounts {
    int Programmed = 0;  // in this run
    int Failed = 0;
    int Already = 0;  // modules found programmed and not written again
    int Resumed = 0;  // programmed before, as the resumed record shows
    std::optional<int> Count;
    int Done = 0;          // programmed towards Count, the resumed ones included
    QString NodeIdRanges;  // "0010-0014, 0016"
    QString NextNodeId;    // empty when the run has no more to give
    int NextPlanRow = 0;
    int Stations = 0;  // stations still at work: more than one share the next allocation
    // A run shared by several benches through a database: the run's counts across them, and why
    // the database cannot be reached now (empty while it can).
    bool Shared = false;
    int RunProgrammed = 0, RunFailed = 0;
    QString Unavailable;
};

Q_DECLARE_METATYPE(TStationView)
Q_DECLARE_METATYPE(TRunCounts)
