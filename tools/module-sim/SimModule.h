// The simulated module's state and its answers: the parameter block, whether it answers at all,
// and how many replies it has given.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

#include "SimOptions.h"
#include "protocol.h"

class TSimModule {
public:
    explicit TSimModule(const TSimOptions& Options);

    // Whether a frame starts with this command byte after the header.
    bool IsCommand(std::uint8_t Command) const;

    // What the module does about one request.
    struct TAnswer {
        std::optional<QByteArray> Reply;  // none: nothing is sent
        int LateMs = 0;                   // on top of --delay
        bool HangUp = false;              // the line goes before any reply
        bool Counted = false;             // taken without a reply, yet counted as one
        QByteArray Fault;                 // the fault that struck, for the log
    };
    // Acts on one whole frame. A module that is not answering does not act on the request either.
    TAnswer Handle(const QByteArray& Frame);

    // Counts a reply as sent (or a request as taken, when Counted).
    void ReplySent();
    // True once the module should close the line instead of answering again.
    bool HangupDue() const;

    int Replies() const { return FReplies; }
    // Another module in its place: this block, answering, no replies given yet, its faults not
    // struck yet.
    void Become(const TModuleParams& Block);

    void ToggleAnswering();
    void SetAnswering(bool On);
    bool Answering() const;
    const TModuleParams& Block() const { return FBlock; }

private:
    QByteArray Answer(std::uint8_t Command, const QByteArray& Frame);

    const TSimOptions& FOptions;
    TModuleParams FBlock;
    bool FAnswering;
    int FReplies = 0;
    bool FFellSilent = false;  // --silent-after-write struck, and answering is not back on
    int FReads = 0;            // reads answered, for --first-reads
};
