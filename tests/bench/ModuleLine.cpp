/*
 * Runs a queue of simulators one at a time. Start launches the next one and sets a repeating timer
 * going; each tick calls Look, which, once the simulator has ended, keeps its frames, drops it and
 * calls Start again or, with the queue empty, stops the timer.
 */
#include "ModuleLine.h"

#include "SimProcess.h"

namespace {
constexpr int LOOK_MS = 20;
// identify, read, write, read back: the simulator hangs up after these replies.
constexpr char REPLIES_PER_MODULE[] = "4";
}  // namespace

ModuleLine::ModuleLine(int Port, std::vector<QStringList> Modules)
    : FPort(Port), FModules(std::move(Modules)) {
    FTimer.setInterval(LOOK_MS);
    connect(&FTimer, &QTimer::timeout, this, &ModuleLine::Look);
}

ModuleLine::~ModuleLine() = default;

bool ModuleLine::Start() {
    if (FNext >= FModules.size()) return false;
    FSim = std::make_unique<SimProcess>(
        QStringList{QStringLiteral("--link"), QStringLiteral("COM%1").arg(FPort),
                    QStringLiteral("--hangup-after"), QLatin1String(REPLIES_PER_MODULE)} +
        FModules[FNext++]);
    FTimer.start();
    return FSim->Started();
}

void ModuleLine::Look() {
    if (!FSim || !FSim->WaitForExit(0)) return;
    // Taken before the reset, which destroys the simulator object.
    FReceived.append(FSim->Received());
    FSim.reset();
    if (FNext < FModules.size())
        Start();
    else
        FTimer.stop();
}
