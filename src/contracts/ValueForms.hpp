#pragma once
// The text forms of dates with offset and of time spans.
#include <optional>
#include <string>
#include <string_view>

#include "contracts/DateTime.hpp"

namespace Valdrome::ValueForms {

// yyyy-MM-ddTHH:mm:ss, a fraction only when it is not zero, and the offset as +hh:mm or -hh:mm.
void AppendDateTimeOffset(std::string& out, const DateTimeOffset& value);

// yyyy-MM-dd, optionally followed by Thh:mm[:ss[.f...]] and an offset (Z, +hh or +hh:mm).
// Without an offset the value is local time of the machine with its offset at that time.
std::optional<DateTimeOffset> ParseDateTimeOffset(std::string_view text);

// [-]d, [-][d.]hh:mm, [-][d.]hh:mm:ss and [-][d.]hh:mm:ss.fffffff.
std::optional<TimeSpan> ParseTimeSpan(std::string_view text);

// The machine's UTC offset, in minutes, at the given local clock time.
int32_t LocalOffsetMinutes(int64_t localTicks);

}  // namespace Valdrome::ValueForms
