/*
 * Plays the module's side of the exchange: each whole frame becomes a reply, a hang-up or silence,
 * worked out against one stored parameter block. The command is carried out first, and a fixed
 * reply or a write fault changes the outcome afterwards. Handling a frame does not advance the
 * reply count; the caller must report each reply sent or counted silence through ReplySent,
 * because miss stretches, the answer limit and the hang-up go by that count.
 */
#include "SimModule.h"

namespace {
const QByteArray REPLY_END{"\r\n"};

std::uint8_t CommandByte(const QByteArray& Request) {
    return static_cast<std::uint8_t>(Request[2]);
}
}  // namespace

TSimModule::TSimModule(const TSimOptions& Options)
    : FOptions(Options), FBlock(Options.Block), FAnswering(!Options.Silent) {}

bool TSimModule::IsCommand(std::uint8_t Command) const {
    return Command == CommandByte(CMD_IDENTIFY) || Command == CommandByte(CMD_READ) ||
           Command == CommandByte(CMD_DEFAULT) || Command == CommandByte(CMD_WRITE) ||
           FOptions.FixedReplies.count(Command) != 0;
}

TSimModule::TAnswer TSimModule::Handle(const QByteArray& Frame) {
    TAnswer Result;
    if (!Answering()) {
        // Silence brought on by a write fault counts as a reply; silence switched on from outside
        // leaves the count alone.
        Result.Counted = FFellSilent;
        return Result;
    }
    for (const TMiss& Miss : FOptions.Faults.Misses) {
        // With After 2 and Count 3, the frames met at reply counts 2, 3 and 4 are missed.
        if (FReplies >= Miss.After && FReplies - Miss.After < Miss.Count) {
            Result.Counted = true;
            Result.Fault = "miss";
            return Result;
        }
    }
    const std::uint8_t Command = CommandByte(Frame);
    // Runs even when a fixed reply replaces its text, so a write still stores its block and a read
    // still uses up a first answer.
    QByteArray Reply = Answer(Command, Frame);
    const auto Fixed = FOptions.FixedReplies.find(Command);
    if (Fixed != FOptions.FixedReplies.end()) Reply = Fixed->second;
    const TModuleFaults& Faults = FOptions.Faults;
    if (Command == CommandByte(CMD_WRITE)) {
        if (Faults.SilentAfterWrite) {
            FAnswering = false;
            FFellSilent = true;
            Result.Counted = true;
            Result.Fault = "silent-after-write";
            return Result;
        }
        if (Faults.HangupAfterWrite) {
            Result.HangUp = true;
            Result.Fault = "hangup-after-write";
            return Result;
        }
        if (Faults.LateOkMs) {
            Result.LateMs = *Faults.LateOkMs;
            Result.Fault = "late-ok";
        }
    }
    Result.Reply = Reply;
    return Result;
}

QByteArray TSimModule::Answer(std::uint8_t Command, const QByteArray& Frame) {
    if (Command == CommandByte(CMD_IDENTIFY))
        return FOptions.Model + '_' + FOptions.Hidden + FOptions.Version + REPLY_END;
    if (Command == CommandByte(CMD_READ)) {
        if (FReads < FOptions.Faults.FirstReads.size()) return FOptions.Faults.FirstReads[FReads++];
        return ParamsToBytes(FBlock) + REPLY_END;
    }
    if (Command == CommandByte(CMD_DEFAULT)) {
        GetDefaultParams(FBlock);
        return FOptions.OkText + REPLY_END;
    }
    if (Command == CommandByte(CMD_WRITE)) {
        if (!FOptions.Faults.IgnoreWrites)
            FBlock = ParamsFromBytes(Frame.mid(CMD_WRITE.size()), FBlock);
        return FOptions.OkText + REPLY_END;
    }
    return {};  // a command known only through a fixed reply
}

void TSimModule::ReplySent() { ++FReplies; }

bool TSimModule::HangupDue() const {
    return FOptions.HangupAfter && FReplies >= *FOptions.HangupAfter;
}

void TSimModule::Become(const TModuleParams& Block) {
    FBlock = Block;
    FReplies = 0;
    FAnswering = true;
    FFellSilent = false;
    FReads = 0;
}

void TSimModule::ToggleAnswering() { SetAnswering(!FAnswering); }

void TSimModule::SetAnswering(bool On) {
    FAnswering = On;
    if (On) FFellSilent = false;
}

bool TSimModule::Answering() const {
    // With Answers at 2 the module falls silent once the count reaches 2; switching FAnswering on
    // does not lift that, but Become does by zeroing the count.
    return FAnswering && !(FOptions.Answers && FReplies >= *FOptions.Answers);
}
