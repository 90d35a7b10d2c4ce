#pragma once
// A periodic timer on an Asio timer; its ticks run on worker threads of its own small pool, as it
// exists before the host serves and is stopped after the host has gone. A tick does not wait
// for the one before: while ticks run, one more thread waits for the next. Stop waits for ticks
// under way.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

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
    // Starts at once: the first tick comes DueMs after construction. Each of the timer's threads
    // runs threadStart first.
    PeriodicTimer(std::function<void()> callback, TimerSchedule schedule, std::function<void()> threadStart = {});
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // No tick starts from now on; returns when the ticks under way have finished.
    void Stop();
    bool StopRequested() const { return stopRequested_.load(); }
    uint64_t TicksStarted() const { return ticksStarted_.load(); }

private:
    void Wait();  // lock_ held
    void OnExpiry(const boost::system::error_code& error);
    void AddThread();  // lock_ held

    std::function<void()> callback_;
    TimerSchedule schedule_;
    std::function<void()> threadStart_;
    boost::asio::io_context io_{};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::mutex lock_;  // guards the Asio timer, the counts and the threads
    boost::asio::steady_timer timer_;
    bool stopped_ = false;
    size_t busy_ = 0;  // threads inside a tick
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint64_t> ticksStarted_{0};
    std::vector<std::thread> threads_;
};

}  // namespace Valdrome::Platform
