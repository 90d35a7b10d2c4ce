#pragma once
// One background thread for all buffers: it writes out each buffer that has been quiet for its
// flush time-out, and carries out flush requests so that a caller can give up waiting.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "logging/BufferingSink.hpp"

namespace Valdrome::Utilities {

class FlushTimer {
public:
    explicit FlushTimer(std::vector<std::shared_ptr<BufferingSink>> buffers);
    ~FlushTimer();
    FlushTimer(const FlushTimer&) = delete;
    FlushTimer& operator=(const FlushTimer&) = delete;

    // A buffer has a new deadline; the thread is woken only when it waits for a later one.
    void Wake(BufferingSink::SteadyTime deadline);
    // Writes every buffer out; true when that was done within the timeout.
    bool FlushAll(std::chrono::milliseconds timeout);

private:
    void Run();

    const std::vector<std::shared_ptr<BufferingSink>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable flushed_;
    bool woken_ = false;
    // What the thread waits for, in steady-clock ticks; the lowest value while it looks at the
    // buffers, so that no new deadline is missed meanwhile.
    std::atomic<BufferingSink::SteadyTime::rep> waitingUntil_{0};
    bool stopping_ = false;
    std::uint64_t flushRequested_ = 0;
    std::uint64_t flushDone_ = 0;
    std::thread thread_;
};

}  // namespace Valdrome::Utilities
