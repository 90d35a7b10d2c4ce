// The text form of a time span: [-][d.]hh:mm:ss[.fffffff].
#include <cstdio>
#include <limits>

#include "contracts/Meta.hpp"
#include "contracts/TextCursor.hpp"
#include "contracts/ValueForms.hpp"

namespace Valdrome {
namespace {

constexpr int64_t MaxMilliseconds = std::numeric_limits<int64_t>::max() / TicksPerMillisecond;

}  // namespace

std::string Meta::FormatTimeSpan(const TimeSpan& value) {
    // Unsigned, so that the most negative span has a magnitude too.
    const uint64_t magnitude = value.Ticks < 0 ? 0 - static_cast<uint64_t>(value.Ticks) : static_cast<uint64_t>(value.Ticks);
    const uint64_t days = magnitude / TicksPerDay;
    const uint64_t seconds = magnitude % TicksPerDay / TicksPerSecond;
    const uint64_t fraction = magnitude % TicksPerSecond;

    char buffer[64];
    int length = 0;
    if (value.Ticks < 0) buffer[length++] = '-';
    if (days != 0) length += std::snprintf(buffer + length, sizeof buffer - length, "%llu.", static_cast<unsigned long long>(days));
    length += std::snprintf(buffer + length, sizeof buffer - length, "%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                            static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    if (fraction != 0) length += std::snprintf(buffer + length, sizeof buffer - length, ".%07u", static_cast<unsigned>(fraction));
    return std::string(buffer, length);
}

namespace ValueForms {

std::optional<TimeSpan> ParseTimeSpan(std::string_view text) {
    TextCursor cursor(text);
    const bool negative = cursor.Take('-');
    uint32_t first, days = 0, hours = 0, minutes = 0, seconds = 0;
    int64_t fraction = 0;
    if (!cursor.Number(first)) return std::nullopt;
    if (cursor.AtEnd()) {
        days = first;
    } else {
        // A "." after the first number makes it the days; a ":" makes it the hours.
        if (cursor.Take('.')) {
            days = first;
            if (!cursor.Number(hours)) return std::nullopt;
        } else {
            hours = first;
        }
        if (!cursor.Take(':') || !cursor.Number(minutes)) return std::nullopt;
        if (cursor.Take(':')) {
            if (!cursor.Number(seconds)) return std::nullopt;
            if (cursor.Take('.')) {
                const std::size_t digits = cursor.Fraction(fraction);
                if (digits < 1 || digits > 7) return std::nullopt;
            }
        }
        if (!cursor.AtEnd()) return std::nullopt;
    }
    if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;

    const int64_t milliseconds = ((int64_t{days} * 24 + hours) * 3600 + int64_t{minutes} * 60 + seconds) * 1000;
    if (milliseconds > MaxMilliseconds) return std::nullopt;
    const int64_t whole = milliseconds * TicksPerMillisecond;
    if (negative) {
        if (whole - std::numeric_limits<int64_t>::max() > 1 - fraction) return std::nullopt;
        return TimeSpan{-whole - fraction};
    }
    if (whole > std::numeric_limits<int64_t>::max() - fraction) return std::nullopt;
    return TimeSpan{whole + fraction};
}

}  // namespace ValueForms
}  // namespace Valdrome
