#pragma once
// The schedule timer's due time and period from the configured interval.
#include <chrono>
#include <cstdint>

#include "contracts/DateTime.hpp"

namespace Valdrome {

// Whole milliseconds, cut toward zero: -1 means never, 0 once at once (as a period: no repeat).
struct TimerSchedule {
    std::chrono::milliseconds DueTime{-1};
    std::chrono::milliseconds Period{-1};
};

constexpr int64_t MaxTimerMs = 4294967294;  // 49.17:02:47.294

// Throws std::out_of_range naming "dueTime" (tested first) or "period" for a count outside -1 ... MaxTimerMs.
TimerSchedule MakeTimerSchedule(TimeSpan dueTime, TimeSpan period);

}  // namespace Valdrome
