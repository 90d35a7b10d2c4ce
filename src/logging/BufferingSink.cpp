#include "logging/BufferingSink.hpp"

#include <spdlog/pattern_formatter.h>

#include <algorithm>

#include "logging/LineFormatter.hpp"

namespace Valdrome::Utilities {

BufferingSink::BufferingSink(std::shared_ptr<DayFolderFileSink> file, std::unique_ptr<spdlog::formatter> formatter)
    : file_(std::move(file)), plainLayout_(PlainLayoutOf(formatter.get())), formatter_(std::move(formatter)) {}

int BufferingSink::PlainLayoutOf(const spdlog::formatter* formatter) {
    const auto* line = dynamic_cast<const LineFormatter*>(formatter);
    return line ? static_cast<int>(line->WithErrorText()) : -1;
}

void BufferingSink::Open(std::size_t bufferSize, std::chrono::milliseconds flushTimeout) {
    std::lock_guard lock(mutex_);
    bufferSize_ = bufferSize == 0 ? 1 : bufferSize;
    flushTimeout_ = flushTimeout;
    open_ = true;
}

void BufferingSink::Close() {
    std::unique_lock lock(mutex_);
    open_ = false;
    WriteOut(lock);
}

void BufferingSink::SetOnFirstLine(std::function<void(SteadyTime)> onFirstLine) {
    std::lock_guard lock(mutex_);
    onFirstLine_ = std::move(onFirstLine);
}

void BufferingSink::SetClock(SteadyNow now) { now_.store(now, std::memory_order_relaxed); }

std::optional<BufferingSink::SteadyTime> BufferingSink::Deadline() {
    std::lock_guard lock(mutex_);
    if (lineCount_ == 0) return std::nullopt;
    return lastLine_ + flushTimeout_;
}

void BufferingSink::FlushIfQuiet(SteadyTime now) {
    std::unique_lock lock(mutex_);
    if (lineCount_ > 0 && now - lastLine_ >= flushTimeout_) WriteOut(lock);
}

void BufferingSink::log(const spdlog::details::log_msg& msg) {
    // The line's text and date depend on the message alone, so they are made before the lock.
    thread_local spdlog::memory_buf_t line;
    thread_local LocalClock clock;
    const int layout = plainLayout_.load(std::memory_order_relaxed);
    LocalDate date = 0;
    if (layout >= 0) {
        line.clear();
        LineFormatter::Format(msg, line, layout == 1, clock);
        date = clock.At(msg.time).Date;
    }
    std::function<void(SteadyTime)> wake;
    SteadyTime deadline;
    const SteadyTime now = now_.load(std::memory_order_relaxed)();
    {
        std::unique_lock lock(mutex_);
        if (!open_) return;
        if (layout >= 0 && layout == plainLayout_.load(std::memory_order_relaxed)) {
            pending_->Text.append(line.data(), line.data() + line.size());
        } else {
            formatter_->format(msg, pending_->Text);
            date = clock_.At(msg.time).Date;
        }
        auto& runs = pending_->Runs;
        if (runs.empty() || runs.back().Date != date) runs.push_back({date, 0});
        runs.back().End = pending_->Text.size();
        lastLine_ = std::max(lastLine_, now);
        if (++lineCount_ >= bufferSize_) {
            WriteOut(lock);
            return;
        }
        if (lineCount_ == 1) {
            wake = onFirstLine_;
            deadline = lastLine_ + flushTimeout_;
        }
    }
    if (wake) wake(deadline);
}

void BufferingSink::flush() {
    std::unique_lock lock(mutex_);
    WriteOut(lock);
}

void BufferingSink::set_pattern(const std::string& pattern) {
    set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, "\r\n"));
}

void BufferingSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
    std::lock_guard lock(mutex_);
    formatter_ = std::move(formatter);
    plainLayout_.store(PlainLayoutOf(formatter_.get()), std::memory_order_relaxed);
}

void BufferingSink::WriteOut(std::unique_lock<AdaptiveMutex>& lock) {
    // Even with nothing gathered, the turn waits for a write under way: after flush or Close
    // every line logged before is in the file.
    std::unique_lock turn(writeTurn_);
    std::swap(pending_, writing_);
    lineCount_ = 0;
    lock.unlock();
    std::size_t begin = 0;
    for (const Run& run : writing_->Runs) {
        file_->Write(run.Date, std::string_view(writing_->Text.data() + begin, run.End - begin));
        begin = run.End;
    }
    writing_->Text.clear();
    writing_->Runs.clear();
}

}  // namespace Valdrome::Utilities
