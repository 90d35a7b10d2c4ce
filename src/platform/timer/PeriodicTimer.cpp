#include "platform/timer/PeriodicTimer.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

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

PeriodicTimer::PeriodicTimer(std::function<void()> callback, TimerSchedule schedule, std::function<void()> threadStart)
    : callback_(std::move(callback)), schedule_(schedule), threadStart_(std::move(threadStart)),
      work_(io_.get_executor()), timer_(io_) {
    if (schedule_.DueMs < 0) return;
    std::lock_guard lock(lock_);
    timer_.expires_after(std::chrono::milliseconds(schedule_.DueMs));
    Wait();
    AddThread();
}

PeriodicTimer::~PeriodicTimer() { Stop(); }

void PeriodicTimer::Wait() {
    timer_.async_wait([this](const boost::system::error_code& error) { OnExpiry(error); });
}

void PeriodicTimer::AddThread() {
    threads_.emplace_back([this] {
        if (threadStart_) threadStart_();
        io_.run();
    });
}

void PeriodicTimer::OnExpiry(const boost::system::error_code& error) {
    std::unique_lock lock(lock_);
    if (error || stopped_) return;
    if (schedule_.PeriodMs > 0) {  // a period of 0 or -1: no repetition
        timer_.expires_at(timer_.expiry() + std::chrono::milliseconds(schedule_.PeriodMs));
        Wait();
        if (busy_ + 1 == threads_.size()) AddThread();  // the next tick must find a free thread
    }
    ++busy_;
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
    --busy_;
}

void PeriodicTimer::Stop() {
    stopRequested_ = true;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(lock_);
        stopped_ = true;
        timer_.cancel();
        work_.reset();  // the threads leave once the ticks under way have returned
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        // A tick that stops its own timer cannot wait for itself.
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
}

}  // namespace Valdrome::Platform
