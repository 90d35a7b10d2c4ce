#include "logging/FlushTimer.hpp"

#include <pthread.h>

#include <limits>
#include <optional>

namespace Valdrome::Utilities {

FlushTimer::FlushTimer(std::vector<std::shared_ptr<BufferingSink>> buffers) : buffers_(std::move(buffers)) {
    thread_ = std::thread([this] { Run(); });
}

FlushTimer::~FlushTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FlushTimer::Wake(BufferingSink::SteadyTime deadline) {
    if (deadline.time_since_epoch().count() >= waitingUntil_.load()) return;
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_one();
}

bool FlushTimer::FlushAll(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++flushRequested_;
    changed_.notify_one();
    return flushed_.wait_for(lock, timeout, [&] { return flushDone_ >= ticket; });
}

void FlushTimer::Run() {
    pthread_setname_np(pthread_self(), "LogFlush");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        waitingUntil_.store(std::numeric_limits<BufferingSink::SteadyTime::rep>::max());
        std::optional<BufferingSink::SteadyTime> deadline;
        for (const auto& buffer : buffers_) {
            const auto due = buffer->Deadline();
            if (due && (!deadline || *due < *deadline)) deadline = due;
        }
        const auto ready = [&] { return woken_ || stopping_ || flushRequested_ > flushDone_; };
        waitingUntil_.store(deadline ? deadline->time_since_epoch().count()
                                     : std::numeric_limits<BufferingSink::SteadyTime::rep>::max());
        if (deadline) changed_.wait_until(lock, *deadline, ready);
        else changed_.wait(lock, ready);
        if (stopping_) break;
        woken_ = false;
        const std::uint64_t requested = flushRequested_;
        lock.unlock();
        const auto now = std::chrono::steady_clock::now();
        for (const auto& buffer : buffers_) {
            if (requested > flushDone_) buffer->flush();
            else buffer->FlushIfQuiet(now);
        }
        lock.lock();
        if (requested > flushDone_) {
            flushDone_ = requested;
            flushed_.notify_all();
        }
    }
}

}  // namespace Valdrome::Utilities
