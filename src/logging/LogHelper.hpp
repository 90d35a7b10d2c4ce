#pragma once
// The five log files and the writers of the program's own lines.
#include <spdlog/common.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "contracts/Text.hpp"

namespace spdlog { class logger; }

namespace Valdrome::Utilities {

// Where and how the log files are written; the defaults are the service's own.
struct LogSettings {
    // The Logs folder; each local day gets its yyyy-MM-dd folder below it.
    std::filesystem::path Folder;
    std::uint64_t RollOverSize = 104857600;
    std::size_t BufferSize = 20;
    std::chrono::milliseconds FlushTimeout{3600000};
};

class LogHelper {
public:
    // Installs api.log, download.log, schedule.log, log.log (buffered) and error.log.
    static void Configure();
    // The same with other settings (tests use their own folder, roll-over size or time-out).
    // A configuration already in place is shut down first.
    static void Configure(const LogSettings& settings);
    // The Logs folder beside the executable.
    static LogSettings DefaultSettings();

    // "[" thread name "] " source " " LEVEL " " message on log.log; a null part adds nothing.
    static void Log(const Text& source, const Text& level, const Text& message);
    // The same text on schedule.log.
    static void LogSchedule(const Text& source, const Text& level, const Text& message);
    // "F=" path ";IP=" address ";R=" referer ";A=" user agent on download.log.
    static void LogDownload(const Text& path, const Text& userAgent, const Text& clientAddress, const Text& referer);
    // A logger by name ("Api", "Standard", ...); never null; writes nothing before Configure.
    // Write plain text with logger->log(level, std::string_view) or logger->info(std::string_view):
    // the text is taken as it stands, braces included.
    static std::shared_ptr<spdlog::logger> GetLogger(const std::string& name);
    // A line with the error's text attached; error.log shows it after a TAB (warning and above).
    static void LogError(spdlog::logger& logger, spdlog::level::level_enum level, std::string_view message,
                         const std::exception& error);
    // Writes every buffer out now; true when done within the timeout.
    static bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Writes every buffer out, closes the files; later lines are dropped.
    static void Shutdown();
};

}  // namespace Valdrome::Utilities
