#pragma once
// The five log files and the writers of the program's own lines.
#include <chrono>
#include <memory>
#include <string>

#include "contracts/Text.hpp"

namespace spdlog { class logger; }

namespace Valdrome::Utilities {

class LogHelper {
public:
    // Installs api.log, download.log, schedule.log, log.log (buffered) and error.log.
    static void Configure();
    // "[" thread name "] " source " " LEVEL " " message on log.log; a null part adds nothing.
    static void Log(const Text& source, const Text& level, const Text& message);
    // The same text on schedule.log.
    static void LogSchedule(const Text& source, const Text& level, const Text& message);
    // "F=" path ";IP=" address ";R=" referer ";A=" user agent on download.log.
    static void LogDownload(const Text& path, const Text& userAgent, const Text& clientAddress, const Text& referer);
    // A logger by name ("Api", "Standard", ...); never null; writes nothing before Configure.
    static std::shared_ptr<spdlog::logger> GetLogger(const std::string& name);
    // Writes every buffer out now; true when done within the timeout.
    static bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Writes every buffer out, closes the files; later lines are dropped.
    static void Shutdown();
};

}  // namespace Valdrome::Utilities
