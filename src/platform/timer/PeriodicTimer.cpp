#include "platform/timer/PeriodicTimer.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "logging/ThreadExtension.hpp"

namespace Valdrome::Platform {
namespace {

int64_t ToMilliseconds(TimeSpan span, const char* name) {
    int64_t ms = span.Ticks / TicksPerMillisecond;  // C++ division cuts toward zero
    if (ms < -1 || ms > MaxTimerMs)
        throw std::out_of_range(std::string("Number must be either non-negative and less than or equal to "
                                            "UInt32.MaxValue-1 or -1. (Parameter '") + name + "')");
    return ms;
}

}  // namespace

TimerSchedule MakeTimerSchedule(TimeSpan dueTime, TimeSpan period) {
    TimerSchedule schedule;
    schedule.DueMs = ToMilliseconds(dueTime, "dueTime");
    schedule.PeriodMs = ToMilliseconds(period, "period");
    return schedule;
}

PeriodicTimer::PeriodicTimer(std::function<void()> callback, TimerSchedule schedule)
    : callback_(std::move(callback)), schedule_(schedule) {
    if (schedule_.DueMs >= 0) clock_ = std::thread([this, start = std::chrono::steady_clock::now()] { ClockLoop(start); });
}

PeriodicTimer::~PeriodicTimer() { Stop(); }

void PeriodicTimer::ClockLoop(std::chrono::steady_clock::time_point start) {
    auto next = start + std::chrono::milliseconds(schedule_.DueMs);
    std::unique_lock lock(lock_);
    for (;;) {
        if (clockWake_.wait_until(lock, next, [this] { return stopped_; })) return;
        ++pending_;
        if (idle_ > 0) workWake_.notify_one();
        else workers_.emplace_back([this] { WorkerLoop(); });
        if (schedule_.PeriodMs <= 0) return;  // a period of 0 or -1: no repetition
        next += std::chrono::milliseconds(schedule_.PeriodMs);
    }
}

void PeriodicTimer::WorkerLoop() {
    Utilities::ThreadExtension::MarkAsWorker();
    std::unique_lock lock(lock_);
    for (;;) {
        ++idle_;
        workWake_.wait(lock, [this] { return pending_ > 0 || stopped_; });
        --idle_;
        if (stopped_) return;
        --pending_;
        ticksStarted_.fetch_add(1);
        lock.unlock();
        try {
            callback_();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "fail: timer callback: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "fail: timer callback\n");
        }
        lock.lock();
    }
}

void PeriodicTimer::Stop() {
    stopRequested_ = true;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(lock_);
        stopped_ = true;
        clockWake_.notify_all();
        workWake_.notify_all();
    }
    if (clock_.joinable()) clock_.join();
    {
        std::lock_guard lock(lock_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        // A tick that stops its own timer cannot wait for itself.
        if (worker.get_id() == std::this_thread::get_id()) worker.detach();
        else if (worker.joinable()) worker.join();
    }
}

}  // namespace Valdrome::Platform
