#pragma once
// A periodic timer on an Asio timer; its ticks run on worker threads of its own small pool, as it
// exists before the host serves and is stopped after the host has gone. A tick does not wait
// for the one before: while ticks run, one more thread waits for the next. Stop waits for ticks
// under way.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace Valdrome::Platform {

class PeriodicTimer {
public:
    using Duration = std::chrono::steady_clock::duration;
    // Runs on each thread of the timer as it starts, before its first tick (to name the thread).
    using ThreadStartHook = std::function<void()>;

    // Starts at once: the first tick comes dueTime after construction, then one every period.
    // A negative due time: no tick ever; a period of zero or less: the first tick is the only one.
    PeriodicTimer(std::function<void()> callback, Duration dueTime, Duration period, ThreadStartHook onThreadStart = {});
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
    Duration period_;
    ThreadStartHook onThreadStart_;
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
