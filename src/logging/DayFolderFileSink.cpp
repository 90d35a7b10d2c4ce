#include "logging/DayFolderFileSink.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <spdlog/pattern_formatter.h>

namespace Valdrome::Utilities {

DayFolderFileSink::DayFolderFileSink(std::string baseName, std::unique_ptr<spdlog::formatter> formatter)
    : baseName_(std::move(baseName)), formatter_(std::move(formatter)) {}

DayFolderFileSink::~DayFolderFileSink() { CloseFile(); }

void DayFolderFileSink::Open(std::filesystem::path folder, std::uint64_t rollOverSize) {
    std::lock_guard lock(mutex_);
    CloseFile();
    folder_ = std::move(folder);
    rollOverSize_ = rollOverSize;
    open_ = true;
}

void DayFolderFileSink::Close() {
    std::lock_guard lock(mutex_);
    CloseFile();
    open_ = false;
}

void DayFolderFileSink::log(const spdlog::details::log_msg& msg) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    line_.clear();
    formatter_->format(msg, line_);
    WriteLocked(clock_.At(msg.time).Date, std::string_view(line_.data(), line_.size()));
}

void DayFolderFileSink::Write(LocalDate date, std::string_view lines) {
    std::lock_guard lock(mutex_);
    WriteLocked(date, lines);
}

void DayFolderFileSink::set_pattern(const std::string& pattern) {
    set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, "\r\n"));
}

void DayFolderFileSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
    std::lock_guard lock(mutex_);
    formatter_ = std::move(formatter);
}

void DayFolderFileSink::WriteLocked(LocalDate date, std::string_view lines) {
    if (!open_ || lines.empty()) return;
    if ((fd_ < 0 || date != fileDate_) && !OpenDay(date)) return;
    if (size_ > 0 && size_ + 1 >= rollOverSize_) RollOver();
    if (fd_ < 0) return;
    const char* data = lines.data();
    std::size_t left = lines.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            Report("cannot write", errno);
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        size_ += static_cast<std::uint64_t>(written);
    }
    failing_ = false;
}

bool DayFolderFileSink::OpenDay(LocalDate date) {
    CloseFile();
    const auto dayFolder = folder_ / DayFolderName(date);
    std::error_code error;
    std::filesystem::create_directories(dayFolder, error);
    const auto path = dayFolder / (baseName_ + ".log");
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        Report("cannot open " + path.string(), errno);
        return false;
    }
    struct stat info {};
    size_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (date != fileDate_) nextRollNumber_ = 1;
    fileDate_ = date;
    return true;
}

void DayFolderFileSink::RollOver() {
    const auto dayFolder = folder_ / DayFolderName(fileDate_);
    const auto live = dayFolder / (baseName_ + ".log");
    for (;; ++nextRollNumber_) {
        const auto rolled = dayFolder / (baseName_ + "---" + std::to_string(nextRollNumber_) + ".log");
        // No-replace: an older rolled file (from an earlier run, too) is never overwritten.
        if (::renameat2(AT_FDCWD, live.c_str(), AT_FDCWD, rolled.c_str(), RENAME_NOREPLACE) == 0) break;
        if (errno == EEXIST) continue;
        // The live file stays as it is and keeps growing: better too big than lost.
        Report("cannot roll over " + live.string(), errno);
        return;
    }
    ++nextRollNumber_;
    OpenDay(fileDate_);
}

void DayFolderFileSink::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void DayFolderFileSink::Report(const std::string& what, int error) {
    // One notice per run of failures: a full disk must not flood the console.
    if (failing_) return;
    failing_ = true;
    std::fprintf(stderr, "Log file %s: %s\n", what.c_str(), std::strerror(error));
}

}  // namespace Valdrome::Utilities
