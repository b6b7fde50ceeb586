#include "LineQuiet.h"

#include <QCoreApplication>
#include <algorithm>

#include "TComm.h"

bool LetLineGoQuiet(TComm& Serial, const QElapsedTimer& Since, int QuietMs, int LimitMs,
                    const std::function<bool()>& Stop, int RoundMs) {
    QElapsedTimer Waited;
    Waited.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Stop && Stop()) return false;
        qint64 Quiet = Serial.QuietMs();
        if (Since.isValid()) Quiet = std::min(Quiet, Since.elapsed());
        // A byte that came QuietMs ago ended its block long since: the block is in the queue,
        // and is handed over by the next round of events.
        if (Quiet >= QuietMs && !Serial.WaitForBlock(0)) return true;
        const qint64 Left = LimitMs - Waited.elapsed();
        if (Left <= 0) return false;
        Serial.WaitForBlock(
            int(std::clamp<qint64>(QuietMs - Quiet, 1, std::min<qint64>(Left, RoundMs))));
    }
}
