/*
 * Exercises PeriodicTimer with real threads: first delay, period, start hook, overlapping ticks
 * and the promise that Stop returns only when running ticks are done. The tests wait on conditions
 * with a time limit rather than sleep for fixed spans. Several read plain counts right after Stop
 * and so rely on that promise.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/timer/PeriodicTimer.hpp"

namespace Valdrome::Platform {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the predicate holds.
template <class F>
bool Eventually(F predicate, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The predicate is asked before the deadline, so a condition that holds at last still counts
    // when the time is up.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

thread_local bool threadStarted = false;

TEST(PeriodicTimerTest, ZeroTicksOnceAtOnceOnAThreadThatRanTheStartHook) {
    std::atomic<int> ticks{0};
    std::atomic<int> hooks{0};
    bool tickSawHook = false;
    PeriodicTimer timer(
        [&] {
            // Written before the increment of the atomic counter, so the test thread, which first
            // sees the count reach 1, may read this plain bool.
            tickSawHook = threadStarted;
            ++ticks;
        },
        0ms, 0ms,
        [&] {
            threadStarted = true;
            ++hooks;
        });
    ASSERT_TRUE(Eventually([&] { return ticks.load() == 1; }));
    timer.Stop();
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_EQ(timer.TicksStarted(), 1u);
    EXPECT_TRUE(tickSawHook);
    EXPECT_EQ(hooks.load(), 1);
    EXPECT_FALSE(threadStarted) << "the hook runs on the timer's thread only";
}

TEST(PeriodicTimerTest, MinusOneNeverTicks) {
    std::atomic<int> ticks{0};
    PeriodicTimer timer([&] { ++ticks; }, -1ms, -1ms);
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
            // Bounded, so a timer that runs its ticks one by one makes the test slow but does not
            // hang it. The peak is kept in most because running may have dropped again by the time
            // the test looks.
            changed.wait_for(guard, std::chrono::seconds(20), [&] { return most >= 2; });
            --running;
        },
        1ms, 1ms);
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
            // A promise can be fulfilled only once; a second tick calling set_value would throw.
            if (enteredOnce) return;
            enteredOnce = true;
            entered.set_value();
            released.wait();
            finished = true;
        },
        0ms, 0ms);
    entered.get_future().wait();
    auto stopping = std::async(std::launch::async, [&] {
        timer.Stop();
        return finished.load();  // what Stop saw when it returned
    });
    // The stop must be under way before the next line looks; otherwise the future would be unready
    // merely because Stop had not been called yet.
    ASSERT_TRUE(Eventually([&] { return timer.StopRequested(); }));
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(stopping.get());
}

TEST(PeriodicTimerTest, NoTickStartsAfterStop) {
    std::atomic<int> ticks{0};
    PeriodicTimer timer([&] { ++ticks; }, 1ms, 1ms);
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 3; }));
    timer.Stop();
    int seen = ticks.load();
    // Both counts agree only if each tick that started has also finished by the time Stop returns.
    EXPECT_EQ(static_cast<uint64_t>(seen), timer.TicksStarted());
}

}  // namespace
}  // namespace Valdrome::Platform
