// How the worker cuts received bytes into blocks, the same whichever way the device is read.
#include <QTimer>

#include "TCommWorker.h"

void TCommWorker::TakeBytes(const char* Data, qsizetype Count, int SilenceMs) {
    if (Count > 0 && FBytesCame) FBytesCame();
    FPending.append(Data, Count);
    const int limit = FSettings.InputLen;
    while (FPending.size() >= limit) {
        FSink(FPending.left(limit));
        FPending.remove(0, limit);
    }
    if (FPending.isEmpty())
        FSilence->stop();
    else
        FSilence->start(SilenceMs);
}

void TCommWorker::EndBlock() {
    if (FPending.isEmpty()) return;
    FSink(FPending);
    FPending.clear();
}
