#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "logging/ThreadExtension.hpp"
#include "platform/timer/PeriodicTimer.hpp"

namespace Valdrome::Platform {
namespace {

constexpr int64_t Ms = TicksPerMillisecond;

// Waits (bounded) until the predicate holds.
template <class F>
bool Eventually(F predicate, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(TimerScheduleTest, IntervalBecomesWholeMillisecondsCutTowardZero) {
    struct Case {
        int64_t ticks;
        int64_t ms;
    };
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
        EXPECT_EQ(schedule.DueMs, c.ms) << c.ticks;
        EXPECT_EQ(schedule.PeriodMs, c.ms) << c.ticks;
    }
}

TEST(TimerScheduleTest, OutOfRangeNamesDueTimeFirst) {
    for (int64_t ticks : {-2 * Ms, (MaxTimerMs + 1) * Ms, 50 * TicksPerDay}) {
        try {
            MakeTimerSchedule(TimeSpan{ticks}, TimeSpan{ticks});
            ADD_FAILURE() << ticks;
        } catch (const std::out_of_range& error) {
            EXPECT_NE(std::string(error.what()).find("dueTime"), std::string::npos) << error.what();
        }
    }
    try {
        MakeTimerSchedule(TimeSpan{0}, TimeSpan{-2 * Ms});
        ADD_FAILURE();
    } catch (const std::out_of_range& error) {
        EXPECT_NE(std::string(error.what()).find("period"), std::string::npos);
    }
}

TEST(PeriodicTimerTest, ZeroTicksOnceAtOnceOnAThreadThatRanTheStartHook) {
    std::atomic<int> ticks{0};
    std::string threadName;
    PeriodicTimer timer(
        [&] {
            threadName = Utilities::ThreadExtension::GetName();
            ++ticks;
        },
        {0, 0}, [] { Utilities::ThreadExtension::MarkAsWorker(); });
    ASSERT_TRUE(Eventually([&] { return ticks.load() == 1; }));
    timer.Stop();
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_EQ(timer.TicksStarted(), 1u);
    EXPECT_EQ(threadName.rfind("Worker ", 0), 0u) << threadName;
}

TEST(PeriodicTimerTest, MinusOneNeverTicks) {
    std::atomic<int> ticks{0};
    PeriodicTimer timer([&] { ++ticks; }, {-1, -1});
    timer.Stop();
    EXPECT_EQ(ticks.load(), 0);
}

TEST(PeriodicTimerTest, RepeatsAndTicksDoNotWaitForEachOther) {
    // Each tick waits until a second tick runs beside it: only overlapping ticks get through.
    std::mutex lock;
    std::condition_variable changed;
    int running = 0, most = 0;
    PeriodicTimer timer(
        [&] {
            std::unique_lock guard(lock);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(20), [&] { return most >= 2; });
            --running;
        },
        {1, 1});
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard guard(lock);
        return most >= 2;
    }));
    timer.Stop();
    EXPECT_GE(timer.TicksStarted(), 2u);
}

TEST(PeriodicTimerTest, StopWaitsForTheTickUnderWay) {
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    bool enteredOnce = false;
    PeriodicTimer timer(
        [&] {
            if (enteredOnce) return;
            enteredOnce = true;
            entered.set_value();
            released.wait();
            finished = true;
        },
        {0, 0});
    entered.get_future().wait();
    auto stopping = std::async(std::launch::async, [&] {
        timer.Stop();
        return finished.load();  // what Stop saw when it returned
    });
    ASSERT_TRUE(Eventually([&] { return timer.StopRequested(); }));
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(stopping.get());
}

TEST(PeriodicTimerTest, NoTickStartsAfterStop) {
    std::atomic<int> ticks{0};
    PeriodicTimer timer([&] { ++ticks; }, {1, 1});
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 3; }));
    timer.Stop();
    int seen = ticks.load();
    EXPECT_EQ(static_cast<uint64_t>(seen), timer.TicksStarted());
}

}  // namespace
}  // namespace Valdrome::Platform
