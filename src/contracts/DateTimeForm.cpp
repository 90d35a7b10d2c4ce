// The text form of a date and time with UTC offset: yyyy-MM-ddTHH:mm:ss[.fffffff]+hh:mm.
#include <ctime>

#include "contracts/TextCursor.hpp"
#include "contracts/ValueForms.hpp"
#include "platform/time/CivilDate.hpp"

namespace Valdrome {
namespace {

// 0001-01-01T00:00:00 to 9999-12-31T23:59:59.9999999.
constexpr int64_t MaxTicks = CivilDate::ToDays(10000, 1, 1) * TicksPerDay - 1;
constexpr int32_t MaxOffsetMinutes = 14 * 60;

// Rounds towards minus infinity where C++ division rounds towards zero: -1 by 10 gives -1, not 0.
// Clock times before 1970 need this to fall in the right second. The divisor must be positive.
int64_t FloorDiv(int64_t value, int64_t divisor) {
    return value / divisor - (value % divisor != 0 && value < 0 ? 1 : 0);
}

// Minutes east of UTC at this instant in the machine's time zone; 0 when the instant cannot be
// converted.
int32_t UtcOffsetMinutesAt(std::time_t seconds) {
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

}  // namespace

namespace ValueForms {

void AppendDateTimeOffset(std::string& out, const DateTimeOffset& value) {
    const int64_t days = FloorDiv(value.Ticks, TicksPerDay);
    const int64_t inDay = value.Ticks - days * TicksPerDay;
    const CivilDate::Date date = CivilDate::FromDays(days);
    const auto seconds = static_cast<int32_t>(inDay / TicksPerSecond);
    auto fraction = static_cast<int32_t>(inDay % TicksPerSecond);
    const int32_t offset = value.OffsetMinutes < 0 ? -value.OffsetMinutes : value.OffsetMinutes;

    // Written digit by digit: the database holds one of these per record.
    char text[40] = "0000-00-00T00:00:00";
    // Fills from the last digit back, so short numbers get leading zeros.
    const auto put = [&](int at, int32_t number, int digits) {
        for (int k = digits - 1; k >= 0; --k, number /= 10) text[at + k] = static_cast<char>('0' + number % 10);
    };
    put(0, date.Year, 4);
    put(5, date.Month, 2);
    put(8, date.Day, 2);
    put(11, seconds / 3600, 2);
    put(14, seconds / 60 % 60, 2);
    put(17, seconds % 60, 2);
    int length = 19;
    if (fraction != 0) {
        // 2,500,000 ticks lose five zeros and leave 25 with 2 digits, written as .25.
        int digits = 7;
        while (fraction % 10 == 0) fraction /= 10, --digits;
        text[length] = '.';
        put(length + 1, fraction, digits);
        length += 1 + digits;
    }
    text[length] = value.OffsetMinutes < 0 ? '-' : '+';
    put(length + 1, offset / 60 % 100, 2);
    text[length + 3] = ':';
    put(length + 4, offset % 60, 2);
    // The six more characters are the sign and hh:mm.
    out.append(text, length + 6);
}

int32_t LocalOffsetMinutes(int64_t localTicks) {
    // The offset of the instant that this clock time names; a second pass settles the
    // clock times next to a change of the offset.
    const std::time_t clock = static_cast<std::time_t>(FloorDiv(localTicks - UnixEpochTicks, TicksPerSecond));
    const int32_t first = UtcOffsetMinutesAt(clock);
    const int32_t second = UtcOffsetMinutesAt(clock - std::time_t{first} * 60);
    // Say the offset goes from 60 to 120 at 01:00 UTC and the clock shows 01:30. Taken as UTC,
    // that is after the change and gives 120; 120 minutes earlier, at 23:30, the offset is 60. The
    // passes differ, so 00:30 is tried, and its 60 is the answer.
    return second == first ? first : UtcOffsetMinutesAt(clock - std::time_t{second} * 60);
}

// A date alone means midnight; seconds, fraction and offset may each be left out, but text left
// over at the end is refused. Fields are range-checked after their digits are read, and at the end
// the UTC instant must be in range too.
std::optional<DateTimeOffset> ParseDateTimeOffset(std::string_view text) {
    TextCursor cursor(text);
    int32_t year, month, day, hour = 0, minute = 0, second = 0;
    int64_t fraction = 0;
    if (!cursor.Digits(4, year) || !cursor.Take('-') || !cursor.Digits(2, month) || !cursor.Take('-') ||
        !cursor.Digits(2, day))
        return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > CivilDate::DaysInMonth(year, month))
        return std::nullopt;

    // Stays empty when the text names no offset, which is not the same as Z: the machine's local
    // offset is then used.
    std::optional<int32_t> offset;
    if (!cursor.AtEnd()) {
        if (!cursor.Take('T') || !cursor.Digits(2, hour) || !cursor.Take(':') || !cursor.Digits(2, minute))
            return std::nullopt;
        if (cursor.Take(':')) {
            if (!cursor.Digits(2, second)) return std::nullopt;
            if (cursor.Take('.')) {
                const std::size_t digits = cursor.Fraction(fraction);
                if (digits < 1 || digits > 16) return std::nullopt;
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        if (cursor.Take('Z')) {
            offset = 0;
        } else if (cursor.Next('+') || cursor.Next('-')) {
            const bool negative = cursor.Next('-');
            cursor.Take(negative ? '-' : '+');
            int32_t offsetHours, offsetMinutes = 0;
            if (!cursor.Digits(2, offsetHours)) return std::nullopt;
            if (cursor.Take(':') && !cursor.Digits(2, offsetMinutes)) return std::nullopt;
            // +14:00 makes 840 and passes, +14:01 makes 841 and fails.
            if (offsetMinutes > 59 || offsetHours * 60 + offsetMinutes > MaxOffsetMinutes) return std::nullopt;
            // The sign applies to the whole sum, so -05:30 gives -330.
            offset = (negative ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
        }
        if (!cursor.AtEnd()) return std::nullopt;
    }

    const int64_t ticks = CivilDate::ToDays(year, month, day) * TicksPerDay +
                          (int64_t{hour} * 3600 + minute * 60 + second) * TicksPerSecond + fraction;
    const DateTimeOffset value{ticks, offset ? *offset : LocalOffsetMinutes(ticks)};
    // The clock time may be in range while the instant is not: 0001-01-01T00:00+01:00 lies one
    // hour before tick 0 and is refused.
    if (value.UtcTicks() < 0 || value.UtcTicks() > MaxTicks) return std::nullopt;
    return value;
}

}  // namespace ValueForms
}  // namespace Valdrome
