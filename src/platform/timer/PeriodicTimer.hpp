#pragma once
// A periodic timer whose ticks run on worker threads of its own small pool. A tick does not
// wait for the one before; Stop waits for ticks under way.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "contracts/DateTime.hpp"

namespace Valdrome::Platform {

// Whole milliseconds, cut toward zero: -1 means never, 0 once at once (as a period: no repeat).
struct TimerSchedule {
    int64_t DueMs = -1;
    int64_t PeriodMs = -1;
};

constexpr int64_t MaxTimerMs = 4294967294;  // 49.17:02:47.294

// Throws std::out_of_range naming "dueTime" (tested first) or "period" for a count outside -1 ... MaxTimerMs.
TimerSchedule MakeTimerSchedule(TimeSpan dueTime, TimeSpan period);

class PeriodicTimer {
public:
    // Starts at once: the first tick comes DueMs after construction.
    PeriodicTimer(std::function<void()> callback, TimerSchedule schedule);
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // No tick starts from now on; returns when the ticks under way have finished.
    void Stop();
    bool StopRequested() const { return stopRequested_.load(); }
    uint64_t TicksStarted() const { return ticksStarted_.load(); }

private:
    void ClockLoop(std::chrono::steady_clock::time_point start);
    void WorkerLoop();

    std::function<void()> callback_;
    TimerSchedule schedule_;
    std::mutex lock_;
    std::condition_variable clockWake_;
    std::condition_variable workWake_;
    bool stopped_ = false;
    int pending_ = 0;
    int idle_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint64_t> ticksStarted_{0};
    std::vector<std::thread> workers_;
    std::thread clock_;
};

}  // namespace Valdrome::Platform
