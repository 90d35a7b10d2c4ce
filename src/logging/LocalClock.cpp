#include "logging/LocalClock.hpp"

#include <fmt/format.h>

namespace Valdrome::Utilities {

std::string DayFolderName(LocalDate date) {
    return fmt::format("{:04}-{:02}-{:02}", date / 10000, date / 100 % 100, date % 100);
}

const LocalClock::Stamp& LocalClock::At(std::chrono::system_clock::time_point moment) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const std::time_t second = std::chrono::system_clock::to_time_t(seconds);
    if (valid_ && second == second_) return stamp_;
    std::tm local{};
    localtime_r(&second, &local);
    stamp_.Date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    const auto two = [](char* out, int value) {
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
    };
    two(stamp_.Clock, local.tm_hour);
    stamp_.Clock[2] = ':';
    two(stamp_.Clock + 3, local.tm_min);
    stamp_.Clock[5] = ':';
    two(stamp_.Clock + 6, local.tm_sec);
    second_ = second;
    valid_ = true;
    return stamp_;
}

}  // namespace Valdrome::Utilities
