/*
 * Holds the calling thread in a nested event loop, so timers, signals and queued calls still run
 * meanwhile.
 */
#include "StationPause.h"

#include <QEventLoop>
#include <QTimer>

#include "PortWatch.h"

void TStationPause::For(int Milliseconds, TWakeOn WakeOn, const TPortWatch* Watch) {
    if (FStopping()) return;
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    if (WakeOn == TWakeOn::PortChange && Watch)
        QObject::connect(Watch, &TPortWatch::Changed, &Loop, &QEventLoop::quit);
    FWait = &Loop;
    FForOthers = WakeOn == TWakeOn::OthersNews;
    Loop.exec();
    FWait = nullptr;
    FForOthers = false;
}

void TStationPause::Wake() {
    // FWait is null between waits, so a wake then is dropped.
    if (FWait && (FForOthers || FStopping())) FWait->quit();
}
