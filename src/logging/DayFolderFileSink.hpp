#pragma once
// A log file per local day: <folder>/<yyyy-MM-dd>/<base>.log, chosen by each line's own moment,
// kept open between writes, rolled over by size to <base>---<n>.log in the same day folder.
#include <spdlog/sinks/sink.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "logging/LocalClock.hpp"

namespace Valdrome::Utilities {

class DayFolderFileSink final : public spdlog::sinks::sink {
public:
    static constexpr std::uint64_t DefaultRollOverSize = 104857600;

    DayFolderFileSink(std::string baseName, std::unique_ptr<spdlog::formatter> formatter);
    ~DayFolderFileSink() override;

    // Starts taking lines into files below folder; lines before Open or after Close are dropped.
    void Open(std::filesystem::path folder, std::uint64_t rollOverSize = DefaultRollOverSize);
    void Close();

    // Writes whole lines of one local date in one write; a file whose size plus one byte reaches
    // the roll-over size is rolled over first, and the write that passes it is not split.
    void Write(LocalDate date, std::string_view lines);

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override {}
    void set_pattern(const std::string& pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    void WriteLocked(LocalDate date, std::string_view lines);
    bool OpenDay(LocalDate date);
    void RollOver();
    void CloseFile();
    void Report(const std::string& what, int error);

    const std::string baseName_;
    std::mutex mutex_;
    std::unique_ptr<spdlog::formatter> formatter_;
    LocalClock clock_;
    spdlog::memory_buf_t line_;
    bool open_ = false;
    std::filesystem::path folder_;
    std::uint64_t rollOverSize_ = DefaultRollOverSize;
    int fd_ = -1;
    LocalDate fileDate_ = 0;
    std::uint64_t size_ = 0;
    unsigned nextRollNumber_ = 1;
    bool failing_ = false;
};

}  // namespace Valdrome::Utilities
