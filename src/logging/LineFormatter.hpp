#pragma once
// The line layout of every log file: "[HH:mm:ss.ffff] LEVEL<TAB>message" and CR LF, the local
// time of the line's own moment. The error file adds a TAB and the attached error's text.
#include <spdlog/formatter.h>

#include <memory>
#include <string_view>

#include "logging/LocalClock.hpp"

namespace Valdrome::Utilities {

class LineFormatter final : public spdlog::formatter {
public:
    explicit LineFormatter(bool withErrorText = false);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    // Appends text unchanged except that the bytes of CR, LF and the other C0 controls but TAB, of
    // DEL, of the C1 controls and of U+2028 and U+2029 become "%XX" each: request data must not be
    // able to forge or break log lines, also for readers that end lines at NEL or U+2028.
    static void AppendOneLine(std::string_view text, spdlog::memory_buf_t& dest);
    // The line of msg, dated by the given clock: callers on several threads each bring their own.
    static void Format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest, bool withErrorText,
                       LocalClock& clock);
    bool WithErrorText() const { return withErrorText_; }
    // TRACE, DEBUG, INFO, WARN, ERROR, FATAL.
    static std::string_view LevelName(spdlog::level::level_enum level);

private:
    bool withErrorText_;
    LocalClock clock_;
};

}  // namespace Valdrome::Utilities
