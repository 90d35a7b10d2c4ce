#include "logging/LogHelper.hpp"

#include <spdlog/logger.h>
#include <spdlog/spdlog.h>

#include <array>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "logging/AttachedError.hpp"
#include "logging/BufferingSink.hpp"
#include "logging/DayFolderFileSink.hpp"
#include "logging/FlushTimer.hpp"
#include "logging/LineFormatter.hpp"
#include "logging/ThreadExtension.hpp"
#include "platform/text/AsciiCase.hpp"

namespace Valdrome::Utilities {
namespace {

struct BufferedTarget {
    std::string LoggerName;
    std::shared_ptr<DayFolderFileSink> File;
    std::shared_ptr<BufferingSink> Buffer;
};

BufferedTarget MakeBufferedTarget(std::string loggerName, std::string baseName) {
    auto file = std::make_shared<DayFolderFileSink>(std::move(baseName), std::make_unique<LineFormatter>());
    auto buffer = std::make_shared<BufferingSink>(file, std::make_unique<LineFormatter>());
    return {std::move(loggerName), std::move(file), std::move(buffer)};
}

// The targets live as long as the process and are reopened by each configuration, so a logger
// that a caller keeps goes on working across Configure and Shutdown without any change to it.
class Arrangement {
public:
    static Arrangement& Instance() {
        // Never destroyed: loggers may still be called while other statics are torn down.
        static Arrangement* instance = new Arrangement();
        return *instance;
    }

    void Configure(const LogSettings& settings) {
        std::lock_guard lock(mutex_);
        ShutdownLocked();
        std::vector<std::shared_ptr<BufferingSink>> buffers;
        for (const auto& target : buffered_) {
            target.File->Open(settings.Folder, settings.RollOverSize);
            target.Buffer->Open(settings.BufferSize, settings.FlushTimeout);
            buffers.push_back(target.Buffer);
        }
        errorFile_->Open(settings.Folder, settings.RollOverSize);
        timer_ = std::make_shared<FlushTimer>(std::move(buffers));
        const std::weak_ptr<FlushTimer> timer = timer_;
        for (const auto& target : buffered_)
            target.Buffer->SetOnFirstLine([timer](BufferingSink::SteadyTime deadline) {
                if (const auto alive = timer.lock()) alive->Wake(deadline);
            });
    }

    void Shutdown() {
        std::lock_guard lock(mutex_);
        ShutdownLocked();
    }

    bool Flush(std::chrono::milliseconds timeout) {
        std::shared_ptr<FlushTimer> timer;
        {
            std::lock_guard lock(mutex_);
            timer = timer_;
        }
        return !timer || timer->FlushAll(timeout);
    }

    std::shared_ptr<spdlog::logger> GetLogger(const std::string& name) {
        std::lock_guard lock(mutex_);
        if (const auto found = loggers_.find(name); found != loggers_.end()) return found->second;
        // The routing rules: the logger's own buffered file, if it has one, and error.log for
        // warnings of every logger. No rule is final, so a line may reach both.
        std::vector<spdlog::sink_ptr> sinks;
        for (const auto& target : buffered_)
            if (target.LoggerName == name) sinks.push_back(target.Buffer);
        sinks.push_back(errorFile_);
        auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::off);
        try {
            spdlog::register_logger(logger);
        } catch (const spdlog::spdlog_ex&) {
            // A logger of that name from elsewhere keeps its registry place; ours still works.
        }
        loggers_.emplace(name, logger);
        return logger;
    }

private:
    Arrangement()
        : buffered_{MakeBufferedTarget("Api", "api"), MakeBufferedTarget("Download", "download"),
                    MakeBufferedTarget("Schedule", "schedule"), MakeBufferedTarget("Standard", "log")},
          errorFile_(std::make_shared<DayFolderFileSink>("error", std::make_unique<LineFormatter>(true))) {
        errorFile_->set_level(spdlog::level::warn);
    }

    void ShutdownLocked() {
        timer_.reset();
        for (const auto& target : buffered_) {
            target.Buffer->Close();
            target.File->Close();
        }
        errorFile_->Close();
    }

    std::mutex mutex_;
    const std::array<BufferedTarget, 4> buffered_;
    const std::shared_ptr<DayFolderFileSink> errorFile_;
    std::shared_ptr<FlushTimer> timer_;
    std::map<std::string, std::shared_ptr<spdlog::logger>> loggers_;
};

void Append(std::string& out, const Text& text) {
    if (text) out += *text;
}

std::string ProgramLine(const Text& source, const Text& level, const Text& message) {
    std::string line = "[";
    line += ThreadExtension::GetName();
    line += "] ";
    Append(line, source);
    line += ' ';
    if (level) Platform::AppendUpperAscii(line, *level);
    line += ' ';
    Append(line, message);
    return line;
}

void WriteInfo(spdlog::logger& logger, const std::string& message) {
    logger.log(spdlog::level::info, spdlog::string_view_t(message.data(), message.size()));
}

}  // namespace

void LogHelper::Configure() { Configure(DefaultSettings()); }

void LogHelper::Configure(const LogSettings& settings) { Arrangement::Instance().Configure(settings); }

LogSettings LogHelper::DefaultSettings() {
    LogSettings settings;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    settings.Folder = (error ? std::filesystem::path(".") : executable.parent_path()) / "Logs";
    return settings;
}

void LogHelper::Log(const Text& source, const Text& level, const Text& message) {
    static const auto logger = GetLogger("Standard");
    WriteInfo(*logger, ProgramLine(source, level, message));
}

void LogHelper::LogSchedule(const Text& source, const Text& level, const Text& message) {
    static const auto logger = GetLogger("Schedule");
    WriteInfo(*logger, ProgramLine(source, level, message));
}

void LogHelper::LogDownload(const Text& path, const Text& userAgent, const Text& clientAddress, const Text& referer) {
    static const auto logger = GetLogger("Download");
    thread_local std::string line;  // kept from line to line
    line = "F=";
    Append(line, path);
    line += ";IP=";
    Append(line, clientAddress);
    line += ";R=";
    Append(line, referer);
    line += ";A=";
    Append(line, userAgent);
    WriteInfo(*logger, line);
}

std::shared_ptr<spdlog::logger> LogHelper::GetLogger(const std::string& name) {
    return Arrangement::Instance().GetLogger(name);
}

void LogHelper::LogError(spdlog::logger& logger, spdlog::level::level_enum level, std::string_view message,
                         const std::exception& error) {
    const AttachedError attached(DescribeError(error));
    logger.log(level, spdlog::string_view_t(message.data(), message.size()));
}

bool LogHelper::Flush(std::chrono::milliseconds timeout) { return Arrangement::Instance().Flush(timeout); }

void LogHelper::Shutdown() { Arrangement::Instance().Shutdown(); }

}  // namespace Valdrome::Utilities
