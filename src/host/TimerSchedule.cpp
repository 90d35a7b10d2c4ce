#include "host/TimerSchedule.hpp"

#include <stdexcept>
#include <string>

namespace Valdrome {
namespace {

std::chrono::milliseconds ToMilliseconds(TimeSpan span, const char* name) {
    const int64_t ms = span.Ticks / TicksPerMillisecond;  // C++ division cuts toward zero
    if (ms < -1 || ms > MaxTimerMs)
        throw std::out_of_range(std::string("Number must be either non-negative and less than or equal to "
                                            "UInt32.MaxValue-1 or -1. (Parameter '") + name + "')");
    return std::chrono::milliseconds(ms);
}

}  // namespace

TimerSchedule MakeTimerSchedule(TimeSpan dueTime, TimeSpan period) {
    TimerSchedule schedule;
    schedule.DueTime = ToMilliseconds(dueTime, "dueTime");
    schedule.Period = ToMilliseconds(period, "period");
    return schedule;
}

}  // namespace Valdrome
