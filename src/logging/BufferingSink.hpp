#pragma once
// Gathers formatted lines in front of a day-folder file and writes them in one write when the
// buffer is full (on the thread that filled it), when the buffer has been quiet for the flush
// time-out, on flush, and on close.
//
// Every worker logs into the same file, so one shared buffer would be a lock and cache lines
// that all cores write for each line. Instead each thread puts its lines into a slot of its own
// and takes a ticket, the one thing all share: the tickets give the order of the lines in the
// file, and the write-out gathers the lines from the slots in ticket order.
#include <spdlog/sinks/sink.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // Called, outside the buffer's locks, with the new deadline when a line arrives in an empty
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
    struct Line {
        std::uint64_t Ticket;
        LocalDate Date;
        std::size_t End;  // in its slot's text, after the line
    };
    // The lines of the threads that share it, in ticket order.
    struct alignas(64) Slot {
        AdaptiveMutex Lock;
        std::string Text;
        std::vector<Line> Lines;
        std::atomic<SteadyTime::rep> Last{0};  // when its last line came
    };
    static constexpr std::size_t Slots = 64;  // one bit each in filled_
    static std::size_t SlotOfThisThread();

    // Writes every line whose ticket is below end, in ticket order; one write-out at a time.
    void WriteOut(std::uint64_t end);
    void WriteOutLocked(std::uint64_t end);  // writeTurn_ held
    // Writes the buffer out in whole batches while it is full, unless another thread does.
    void WriteFullBatches();
    // Every line that has a ticket now.
    void WriteOutAll() { WriteOut(tickets_.load(std::memory_order_acquire)); }
    // Which line layout the formatter has, when it is a LineFormatter: such lines are formatted
    // by the thread that logs them, with no lock at all.
    static int PlainLayoutOf(const spdlog::formatter* formatter);

    const std::shared_ptr<DayFolderFileSink> file_;
    // -1: any formatter; 0 and 1: LineFormatter without and with the error text.
    std::atomic<int> plainLayout_;
    std::atomic<SteadyNow> now_{&std::chrono::steady_clock::now};
    std::atomic<bool> open_{false};
    std::atomic<std::size_t> bufferSize_{DefaultBufferSize};
    std::atomic<std::chrono::milliseconds::rep> flushTimeout_{DefaultFlushTimeout.count()};
    // The next line's ticket; every line below written_ is in the file (or was dropped).
    alignas(64) std::atomic<std::uint64_t> tickets_{0};
    alignas(64) std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> filled_{0};  // one bit per slot that holds lines
    // Taken by a write-out from start to end, so that the batches reach the file in order.
    std::mutex writeTurn_;
    std::atomic<bool> fullWriter_{false};  // a thread is writing full batches
    std::string batch_;  // under writeTurn_
    struct Gathered {
        std::uint64_t Ticket;
        LocalDate Date;
        std::size_t Begin, End;  // in gathered_
    };
    std::vector<Gathered> order_;  // under writeTurn_
    std::string gathered_;         // under writeTurn_
    // For a formatter other than LineFormatter, which is not made for several threads at once.
    std::mutex formatterLock_;
    std::unique_ptr<spdlog::formatter> formatter_;
    LocalClock clock_;  // under formatterLock_
    std::mutex settingsLock_;
    std::function<void(SteadyTime)> onFirstLine_;  // set before lines come
    std::array<Slot, Slots> slots_;
};

}  // namespace Valdrome::Utilities
