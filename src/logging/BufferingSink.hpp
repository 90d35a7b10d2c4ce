#pragma once
// Gathers formatted lines in front of a day-folder file and writes them in one write when the
// buffer is full (on the thread that filled it), when the buffer has been quiet for the flush
// time-out, on flush, and on close.
#include <spdlog/sinks/sink.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/AdaptiveMutex.hpp"
#include "logging/DayFolderFileSink.hpp"
#include "logging/LocalClock.hpp"

namespace Valdrome::Utilities {

class BufferingSink final : public spdlog::sinks::sink {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using SteadyNow = SteadyTime (*)();
    static constexpr std::size_t DefaultBufferSize = 20;
    static constexpr std::chrono::milliseconds DefaultFlushTimeout{3600000};

    BufferingSink(std::shared_ptr<DayFolderFileSink> file, std::unique_ptr<spdlog::formatter> formatter);

    // Starts taking lines; lines before Open or after Close are dropped.
    void Open(std::size_t bufferSize = DefaultBufferSize, std::chrono::milliseconds flushTimeout = DefaultFlushTimeout);
    // Writes the buffer out and stops taking lines.
    void Close();
    // Called, outside the buffer's lock, with the new deadline when a line arrives in an empty
    // buffer: the flush timer may have to wait for it.
    void SetOnFirstLine(std::function<void(SteadyTime)> onFirstLine);
    // The clock that dates each line for the flush time-out (tests step it by hand).
    void SetClock(SteadyNow now);

    // The moment the buffer is due to be written out, when it holds lines.
    std::optional<SteadyTime> Deadline();
    // Writes the buffer out when its last line is at least the flush time-out before now.
    void FlushIfQuiet(SteadyTime now);

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override;
    void set_pattern(const std::string& pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    // Consecutive lines of one local date: the file they go to.
    struct Run {
        LocalDate Date;
        std::size_t End;
    };

    struct Batch {
        spdlog::memory_buf_t Text;
        std::vector<Run> Runs;
    };

    // Called with the buffer locked; hands the gathered lines over and writes them unlocked.
    void WriteOut(std::unique_lock<AdaptiveMutex>& lock);
    // Which line layout the formatter has, when it is a LineFormatter: such lines are formatted
    // before the lock is taken, since every worker shares the buffer.
    static int PlainLayoutOf(const spdlog::formatter* formatter);

    const std::shared_ptr<DayFolderFileSink> file_;
    // -1: any formatter; 0 and 1: LineFormatter without and with the error text.
    std::atomic<int> plainLayout_;
    std::atomic<SteadyNow> now_{&std::chrono::steady_clock::now};
    // Every worker takes this for each line: on a cache line of its own, apart from what is only
    // read on the way in (the sink's level above all).
    alignas(64) AdaptiveMutex mutex_;
    std::unique_ptr<spdlog::formatter> formatter_;
    LocalClock clock_;
    std::function<void(SteadyTime)> onFirstLine_;
    bool open_ = false;
    std::size_t bufferSize_ = DefaultBufferSize;
    std::chrono::milliseconds flushTimeout_ = DefaultFlushTimeout;
    // Taken before the buffer is let go, so batches reach the file in the order they were
    // gathered, while new lines gather during the write.
    std::mutex writeTurn_;
    Batch batches_[2];
    Batch* pending_ = &batches_[0];
    Batch* writing_ = &batches_[1];
    std::size_t lineCount_ = 0;
    SteadyTime lastLine_{};
};

}  // namespace Valdrome::Utilities
