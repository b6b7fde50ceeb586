// A station's waits: a pause that ends at its time, or sooner when the station is stopped, when
// the port's folder changes (a device comes or goes) or, for a wait for an allocation, when
// another station has news. Lives in the station's thread; Wake() is queued there.
#pragma once

#include <functional>

class QEventLoop;
class TPortWatch;

class TStationPause {
public:
    explicit TStationPause(std::function<bool()> Stopping) : FStopping(std::move(Stopping)) {}

    enum class TWakeOn {
        Stop,        // only a stop
        PortChange,  // a stop or the port's folder changing
        OthersNews,  // a stop or another station's news (an allocation given back)
    };
    void For(int Milliseconds, TWakeOn WakeOn, const TPortWatch* Watch = nullptr);
    // Something a wait may be for has changed; the station's thread only.
    void Wake();

private:
    std::function<bool()> FStopping;
    QEventLoop* FWait = nullptr;
    bool FForOthers = false;
};
