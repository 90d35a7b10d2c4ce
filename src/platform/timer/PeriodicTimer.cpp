/*
 * Runs a callback at fixed times on a pool that grows when ticks overlap. Each expiry arms the
 * next wait before it runs the callback outside the lock. Stop marks the end and takes the threads
 * away in one locked step, then joins them, so a second call finds none left.
 */
#include "platform/timer/PeriodicTimer.hpp"

#include <cstdio>
#include <exception>

namespace Valdrome::Platform {

PeriodicTimer::PeriodicTimer(std::function<void()> callback, Duration dueTime, Duration period,
                             ThreadStartHook onThreadStart)
    : callback_(std::move(callback)), period_(period), onThreadStart_(std::move(onThreadStart)),
      work_(io_.get_executor()), timer_(io_) {
    if (dueTime < Duration::zero()) return;
    // Held until the thread is in threads_: with a due time of zero OnExpiry may come at once, and
    // it reads their number.
    std::lock_guard lock(lock_);
    timer_.expires_after(dueTime);
    Wait();
    AddThread();
}

PeriodicTimer::~PeriodicTimer() { Stop(); }

void PeriodicTimer::Wait() {
    timer_.async_wait([this](const boost::system::error_code& error) { OnExpiry(error); });
}

void PeriodicTimer::AddThread() {
    threads_.emplace_back([this] {
        if (onThreadStart_) onThreadStart_();
        io_.run();
    });
}

void PeriodicTimer::OnExpiry(const boost::system::error_code& error) {
    std::unique_lock lock(lock_);
    // An expiry already queued when Stop cancels arrives without an error, so stopped_ is asked
    // too.
    if (error || stopped_) return;
    if (period_ > Duration::zero()) {
        // Counted from the last expiry, not from now, so a late tick does not shift the later
        // ones.
        timer_.expires_at(timer_.expiry() + period_);
        Wait();
        if (busy_ + 1 == threads_.size()) AddThread();  // the next tick must find a free thread
    }
    ++busy_;
    ticksStarted_.fetch_add(1);
    lock.unlock();
    try {
        callback_();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "fail: timer callback: %s\n", failure.what());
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
        // Joined outside the lock, which a tick takes again after its callback.
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        // A tick that stops its own timer cannot wait for itself.
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
}

}  // namespace Valdrome::Platform
