// Reading the text form of a time span.
#include <limits>

#include "contracts/TextCursor.hpp"
#include "contracts/ValueForms.hpp"

namespace Valdrome {
namespace {

constexpr int64_t MaxMilliseconds = std::numeric_limits<int64_t>::max() / TicksPerMillisecond;

}  // namespace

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
