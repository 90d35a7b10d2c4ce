/*
 * Checks how MakeTimerSchedule turns two TimeSpan values into a due time and a period in
 * milliseconds. One table covers the accepted range with its edges, and the second test covers the
 * std::out_of_range errors just beyond it.
 */
#include "host/TimerSchedule.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Valdrome {
namespace {

constexpr int64_t Ms = TicksPerMillisecond;

TEST(TimerScheduleTest, IntervalBecomesWholeMillisecondsCutTowardZero) {
    struct Case {
        int64_t ticks;
        int64_t ms;
    };
    // The lowest accepted value is -2 * Ms + 1: it is -1.9999 milliseconds, which is cut to -1.
    const Case cases[] = {
        {TimeSpan::FromHours(1).Ticks, 3'600'000},
        {0, 0},
        {Ms - 1, 0},           // under a millisecond: once, at once
        {-(Ms - 1), 0},
        {-Ms, -1},             // never
        {-2 * Ms + 1, -1},
        {Ms, 1},
        {Ms + Ms / 2, 1},
        {MaxTimerMs * Ms, MaxTimerMs},  // 49.17:02:47.294
        {MaxTimerMs * Ms + Ms - 1, MaxTimerMs},
    };
    for (const auto& c : cases) {
        auto schedule = MakeTimerSchedule(TimeSpan{c.ticks}, TimeSpan{c.ticks});
        EXPECT_EQ(schedule.DueTime.count(), c.ms) << c.ticks;
        EXPECT_EQ(schedule.Period.count(), c.ms) << c.ticks;
    }
}

TEST(TimerScheduleTest, OutOfRangeNamesDueTimeFirst) {
    // Both arguments are bad here, and the message must name the first. -2 * Ms lies one tick
    // below the lowest accepted value, (MaxTimerMs + 1) * Ms one tick above the highest.
    for (int64_t ticks : {-2 * Ms, (MaxTimerMs + 1) * Ms, 50 * TicksPerDay}) {
        try {
            MakeTimerSchedule(TimeSpan{ticks}, TimeSpan{ticks});
            ADD_FAILURE() << ticks;
        } catch (const std::out_of_range& error) {
            EXPECT_NE(std::string(error.what()).find("dueTime"), std::string::npos) << error.what();
        }
    }
    // A valid due time lets the check get as far as the period.
    try {
        MakeTimerSchedule(TimeSpan{0}, TimeSpan{-2 * Ms});
        ADD_FAILURE();
    } catch (const std::out_of_range& error) {
        EXPECT_NE(std::string(error.what()).find("period"), std::string::npos);
    }
}

}  // namespace
}  // namespace Valdrome
