#pragma once
// The text forms of dates with offset and of time spans as strings, for the tests' expectations.
// The service writes dates only into JSON and never writes a time span.
#include <cstdint>
#include <cstdio>
#include <string>

#include "contracts/DateTime.hpp"
#include "contracts/ValueForms.hpp"

namespace Valdrome::Tests {

inline std::string DateTimeOffsetText(const DateTimeOffset& value) {
    std::string text;
    ValueForms::AppendDateTimeOffset(text, value);
    return text;
}

// [-][d.]hh:mm:ss[.fffffff]: the days only when not zero, the seven digits only when the part
// below one second is not zero.
inline std::string TimeSpanText(const TimeSpan& value) {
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
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace Valdrome::Tests
