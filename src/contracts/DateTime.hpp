#pragma once
// Date and time with a UTC offset, and time spans, in 100-nanosecond ticks.
#include <chrono>
#include <cstdint>
#include <ctime>

namespace Valdrome {

inline constexpr int64_t TicksPerSecond = 10'000'000;
inline constexpr int64_t TicksPerMillisecond = 10'000;
inline constexpr int64_t TicksPerDay = 86'400 * TicksPerSecond;
// Ticks from 0001-01-01T00:00:00 to 1970-01-01T00:00:00.
inline constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

struct TimeSpan {
    int64_t Ticks = 0;

    static constexpr TimeSpan FromHours(int64_t h) { return {h * 3600 * TicksPerSecond}; }
    friend constexpr bool operator==(TimeSpan, TimeSpan) = default;
};

struct DateTimeOffset {
    // Clock time at Offset, in ticks since 0001-01-01T00:00:00.
    int64_t Ticks = 0;
    int32_t OffsetMinutes = 0;

    static constexpr DateTimeOffset MinValue() { return {0, 0}; }

    constexpr int64_t UtcTicks() const { return Ticks - int64_t{OffsetMinutes} * 60 * TicksPerSecond; }

    static DateTimeOffset UtcNow() {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return {UnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100, 0};
    }

    // The machine's local time now, with its offset at this instant.
    static DateTimeOffset Now() {
        const auto utc = UtcNow();
        const std::time_t seconds = static_cast<std::time_t>((utc.Ticks - UnixEpochTicks) / TicksPerSecond);
        std::tm local{};
        localtime_r(&seconds, &local);
        const auto offset = static_cast<int32_t>(local.tm_gmtoff / 60);
        return {utc.Ticks + int64_t{offset} * 60 * TicksPerSecond, offset};
    }

    friend constexpr bool operator==(const DateTimeOffset&, const DateTimeOffset&) = default;
};

}  // namespace Valdrome
