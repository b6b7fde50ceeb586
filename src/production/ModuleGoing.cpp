/*
 * Polls the port until the finished module has gone, another has taken its place or a stop is
 * asked for. Only unbroken silence adds up towards going; any other result starts the count again.
 */
#include "ModuleGoing.h"

#include <algorithm>

std::optional<TModuleParams> WaitUntilGone(TStationPort& Port, TStationPause& Pause,
                                           const std::function<bool()>& Stopping,
                                           const std::vector<TModuleParams>& Known) {
    int Silent = 0;
    while (!Stopping()) {
        if (Port.Gone()) return std::nullopt;
        Pause.For(GONE_LOOK_MS, TStationPause::TWakeOn::Stop);
        // The pause may have ended because of a stop, so both conditions are looked at again
        // before anything is sent.
        if (Stopping() || Port.Gone()) return std::nullopt;
        TModuleParams Now{};
        switch (Port.Session().Read(Now)) {
            case TOutcome::NoAnswer:
                if (Port.Session().NoReply() != TKnownLengthLink::TNoReply::Silent) {
                    Silent = 0;  // something on the line, or the device gone (seen above)
                    continue;
                }
                if (++Silent >= GONE_SILENT_LOOKS) return std::nullopt;
                continue;
            case TOutcome::BadReply:
                Silent = 0;
                continue;
            case TOutcome::Done:
                Silent = 0;
                // With Known empty there is nothing to compare with, so a readable block does not
                // count as another module.
                if (!Known.empty() && std::find(Known.begin(), Known.end(), Now) == Known.end())
                    return Now;
                continue;
        }
    }
    return std::nullopt;
}
