/*
 * Asks the allocator again, pausing between tries, until it gives an allocation, is exhausted or
 * the station is to stop.
 */
#include "AllocationWait.h"

TAllocationWait WaitForAllocation(TNodeAllocator& Allocator, TStationPause& Pause,
                                  const std::function<bool()>& Stopping,
                                  const std::function<void(const QString&)>& ShowWaiting,
                                  TAllocation& Taken) {
    for (;;) {
        const TNodeAllocator::TTake Take = Allocator.Take(Taken);
        // Comes before the question about stopping, so an allocation already taken is reported
        // even during a stop.
        if (Take == TNodeAllocator::TTake::Given) return TAllocationWait::Given;
        if (Take == TNodeAllocator::TTake::Exhausted) return TAllocationWait::Exhausted;
        if (Stopping()) return TAllocationWait::Stopped;
        const QString Why = Allocator.Unavailable();
        if (!Why.isEmpty())
            ShowWaiting(QStringLiteral("waiting: %1").arg(Why));
        else if (Take == TNodeAllocator::TTake::Unavailable)
            ShowWaiting(QStringLiteral("waiting: the node ids cannot be reached"));
        else
            ShowWaiting(QStringLiteral("waiting: the node ids left are with modules in hand"));
        Pause.For(ALLOCATION_RETRY_MS, TStationPause::TWakeOn::OthersNews);
        // Without this second look, a stop during the pause would be noticed only after another
        // Take, which might give an allocation.
        if (Stopping()) return TAllocationWait::Stopped;
    }
}
