#include "logging/BufferingSink.hpp"

#include <spdlog/pattern_formatter.h>

#include <algorithm>
#include <bit>

#include "logging/LineFormatter.hpp"

namespace Valdrome::Utilities {

BufferingSink::BufferingSink(std::shared_ptr<DayFolderFileSink> file, std::unique_ptr<spdlog::formatter> formatter)
    : file_(std::move(file)), plainLayout_(PlainLayoutOf(formatter.get())), formatter_(std::move(formatter)) {}

int BufferingSink::PlainLayoutOf(const spdlog::formatter* formatter) {
    const auto* line = dynamic_cast<const LineFormatter*>(formatter);
    return line ? static_cast<int>(line->WithErrorText()) : -1;
}

std::size_t BufferingSink::SlotOfThisThread() {
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed) % Slots;
    return slot;
}

void BufferingSink::Open(std::size_t bufferSize, std::chrono::milliseconds flushTimeout) {
    const std::lock_guard turn(writeTurn_);
    bufferSize_.store(bufferSize == 0 ? 1 : bufferSize, std::memory_order_relaxed);
    flushTimeout_.store(flushTimeout.count(), std::memory_order_relaxed);
    // Lines of a configuration closed before are gone with it.
    for (auto& slot : slots_) {
        const std::lock_guard lock(slot.Lock);
        slot.Text.clear();
        slot.Lines.clear();
    }
    filled_.store(0, std::memory_order_seq_cst);
    written_.store(tickets_.load(std::memory_order_acquire), std::memory_order_release);
    open_.store(true, std::memory_order_release);
}

void BufferingSink::Close() {
    open_.store(false, std::memory_order_release);
    // A line that saw the buffer open is in its slot once its slot's lock has been let go.
    for (auto& slot : slots_) {
        const std::lock_guard lock(slot.Lock);
    }
    WriteOutAll();
}

void BufferingSink::SetOnFirstLine(std::function<void(SteadyTime)> onFirstLine) {
    const std::lock_guard lock(settingsLock_);
    onFirstLine_ = std::move(onFirstLine);
}

void BufferingSink::SetClock(SteadyNow now) { now_.store(now, std::memory_order_relaxed); }

std::optional<BufferingSink::SteadyTime> BufferingSink::Deadline() {
    if (written_.load(std::memory_order_acquire) >= tickets_.load(std::memory_order_acquire)) return std::nullopt;
    // The latest line is one of those waiting: the tickets follow the order the lines came in.
    SteadyTime::rep last = 0;
    for (const auto& slot : slots_) last = std::max(last, slot.Last.load(std::memory_order_relaxed));
    return SteadyTime(SteadyTime::duration(last)) + std::chrono::milliseconds(flushTimeout_.load(std::memory_order_relaxed));
}

void BufferingSink::FlushIfQuiet(SteadyTime now) {
    if (const auto due = Deadline(); due && now >= *due) WriteOutAll();
}

void BufferingSink::log(const spdlog::details::log_msg& msg) {
    // The line's text and date depend on the message alone, so they are made before anything
    // is shared.
    thread_local spdlog::memory_buf_t line;
    thread_local LocalClock clock;
    const int layout = plainLayout_.load(std::memory_order_relaxed);
    LocalDate date = 0;
    line.clear();
    if (layout >= 0) {
        LineFormatter::Format(msg, line, layout == 1, clock);
        date = clock.At(msg.time).Date;
    } else {
        const std::lock_guard lock(formatterLock_);
        formatter_->format(msg, line);
        date = clock_.At(msg.time).Date;
    }
    const SteadyTime now = now_.load(std::memory_order_relaxed)();

    const std::size_t index = SlotOfThisThread();
    auto& slot = slots_[index];
    std::uint64_t ticket;
    {
        const std::lock_guard lock(slot.Lock);
        if (!open_.load(std::memory_order_acquire)) return;
        // Marked before the ticket is taken: a write-out that counts this line sees the mark.
        if (slot.Lines.empty()) filled_.fetch_or(std::uint64_t{1} << index, std::memory_order_seq_cst);
        ticket = tickets_.fetch_add(1, std::memory_order_seq_cst);
        slot.Text.append(line.data(), line.size());
        slot.Lines.push_back({ticket, date, slot.Text.size()});
        slot.Last.store(std::max(slot.Last.load(std::memory_order_relaxed), now.time_since_epoch().count()),
                        std::memory_order_relaxed);
    }
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    if (ticket < written) return;  // a flush has taken it already
    if (ticket - written + 1 >= bufferSize_.load(std::memory_order_relaxed)) {
        WriteFullBatches();
        return;
    }
    if (ticket == written) {  // the first line of an empty buffer
        std::function<void(SteadyTime)> wake;
        {
            const std::lock_guard lock(settingsLock_);
            wake = onFirstLine_;
        }
        if (wake) wake(now + std::chrono::milliseconds(flushTimeout_.load(std::memory_order_relaxed)));
    }
}

void BufferingSink::flush() { WriteOutAll(); }

void BufferingSink::set_pattern(const std::string& pattern) {
    set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, "\r\n"));
}

void BufferingSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
    const std::lock_guard lock(formatterLock_);
    formatter_ = std::move(formatter);
    plainLayout_.store(PlainLayoutOf(formatter_.get()), std::memory_order_relaxed);
}

void BufferingSink::WriteFullBatches() {
    // One thread writes the full batches; a line that fills another while it writes does not wait
    // for it, since the writer looks again once it has let go. Both sides count first and look at
    // the other second, so one of them sees the other.
    while (!fullWriter_.exchange(true, std::memory_order_seq_cst)) {
        {
            const std::lock_guard turn(writeTurn_);
            const std::size_t size = bufferSize_.load(std::memory_order_relaxed);
            const std::uint64_t written = written_.load(std::memory_order_acquire);
            const std::uint64_t pending = tickets_.load(std::memory_order_seq_cst) - written;
            if (pending >= size) WriteOutLocked(written + pending / size * size);
        }
        fullWriter_.store(false, std::memory_order_seq_cst);
        if (tickets_.load(std::memory_order_seq_cst) - written_.load(std::memory_order_acquire) <
            bufferSize_.load(std::memory_order_relaxed))
            return;
    }
}

void BufferingSink::WriteOut(std::uint64_t end) {
    // Even with nothing gathered, the turn waits for a write under way: after flush or Close
    // every line logged before is in the file.
    const std::lock_guard turn(writeTurn_);
    WriteOutLocked(end);
}

void BufferingSink::WriteOutLocked(std::uint64_t end) {
    if (written_.load(std::memory_order_acquire) >= end) return;
    order_.clear();
    gathered_.clear();
    // A line with a ticket below end got it inside its slot's lock, before end was taken, and
    // its slot was marked before: once that lock is had, the line is there. Slots that hold no
    // line are passed by.
    for (std::uint64_t filled = filled_.load(std::memory_order_seq_cst); filled != 0; filled &= filled - 1) {
        const auto index = static_cast<std::size_t>(std::countr_zero(filled));
        auto& slot = slots_[index];
        const std::lock_guard lock(slot.Lock);
        std::size_t taken = 0, begin = 0;
        while (taken < slot.Lines.size() && slot.Lines[taken].Ticket < end) {
            const auto& line = slot.Lines[taken++];
            order_.push_back({line.Ticket, line.Date, gathered_.size(), gathered_.size() + line.End - begin});
            gathered_.append(slot.Text, begin, line.End - begin);
            begin = line.End;
        }
        if (taken == 0) continue;
        slot.Lines.erase(slot.Lines.begin(), slot.Lines.begin() + static_cast<std::ptrdiff_t>(taken));
        for (auto& line : slot.Lines) line.End -= begin;
        slot.Text.erase(0, begin);
        if (slot.Lines.empty()) filled_.fetch_and(~(std::uint64_t{1} << index), std::memory_order_seq_cst);
    }
    std::sort(order_.begin(), order_.end(), [](const Gathered& a, const Gathered& b) { return a.Ticket < b.Ticket; });
    // One write per run of lines of one local date: that date's file.
    for (std::size_t i = 0; i < order_.size();) {
        batch_.clear();
        const LocalDate date = order_[i].Date;
        for (; i < order_.size() && order_[i].Date == date; ++i)
            batch_.append(gathered_, order_[i].Begin, order_[i].End - order_[i].Begin);
        file_->Write(date, batch_);
    }
    written_.store(end, std::memory_order_release);
}

}  // namespace Valdrome::Utilities
