/*
 * Adds a sink to the shared logger on construction and takes the same sink out again on
 * destruction, so a test reads just the messages logged in between. Create it before other threads
 * log and destroy it after they have ended, because changing a logger's sinks is not synchronized
 * with logging.
 */
#pragma once
// Collects the messages of the "Api" logger while it lives.
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access/AuthAndLogMiddleware.hpp"

namespace Valdrome::Middlewares::Testing {

class ApiLogCapture {
public:
    ApiLogCapture() : sink_(std::make_shared<Sink>()) { AuthAndLogMiddleware::ApiLogger().sinks().push_back(sink_); }
    ~ApiLogCapture() {
        auto& sinks = AuthAndLogMiddleware::ApiLogger().sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    ApiLogCapture(const ApiLogCapture&) = delete;
    ApiLogCapture& operator=(const ApiLogCapture&) = delete;

    std::vector<std::string> Messages() const {
        // The base class locks a mutex of its own while writing; this one keeps a reader from
        // copying the list during an append.
        std::lock_guard lock(sink_->Mutex);
        return sink_->Messages;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        void sink_it_(const spdlog::details::log_msg& msg) override {
            EXPECT_EQ(msg.level, spdlog::level::info);
            std::lock_guard lock(Mutex);
            // The payload is only a view into the logger's buffer, so its text is copied.
            Messages.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}
        mutable std::mutex Mutex;
        std::vector<std::string> Messages;
    };
    std::shared_ptr<Sink> sink_;
};

}  // namespace Valdrome::Middlewares::Testing
