// A station waiting for its module's allocation: the allocator may have none free while others
// hold the last ones in hand (one may come back) or cannot be reached for a moment.
#pragma once

#include <functional>
#include <optional>

#include "NodeAllocator.h"
#include "StationPause.h"

enum class TAllocationWait { Given, Exhausted, Stopped };

inline constexpr int ALLOCATION_RETRY_MS = 200;

TAllocationWait WaitForAllocation(TNodeAllocator& Allocator, TStationPause& Pause,
                                  const std::function<bool()>& Stopping,
                                  const std::function<void(const QString&)>& ShowWaiting,
                                  TAllocation& Taken);
