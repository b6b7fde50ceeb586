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

    // Acts on one whole frame and gives the reply to send, or nothing when the module stays quiet.
    // A module that is not answering does not act on the request either.
    std::optional<QByteArray> Handle(const QByteArray& Frame);

    // Counts a reply as sent.
    void ReplySent();
    // True once the module should close the line instead of answering again.
    bool HangupDue() const;

    int Replies() const { return FReplies; }
    // Another module in its place: this block, answering, no replies given yet.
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
};
