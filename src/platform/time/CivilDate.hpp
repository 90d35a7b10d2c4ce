#pragma once
// Dates of the proleptic Gregorian calendar as days since 0001-01-01, both ways.
#include <cstdint>

namespace Valdrome::CivilDate {

struct Date {
    int32_t Year;
    int32_t Month;  // 1 to 12
    int32_t Day;    // 1 to 31
};

constexpr bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr int32_t DaysInMonth(int64_t year, int32_t month) {
    constexpr int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 0001-01-01 to the date; years from 1 on.
constexpr int64_t ToDays(int32_t year, int32_t month, int32_t day) {
    // Counting from March puts the leap day at the end of the year.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t m = month <= 2 ? month + 9 : month - 3;
    const int64_t dayOfYear = (153 * m + 2) / 5 + day - 1;
    // 306 days from 0000-03-01 to 0001-01-01.
    return y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - 306;
}

// The date that lies the given number of days (0 or more) after 0001-01-01.
constexpr Date FromDays(int64_t days) {
    const int64_t shifted = days + 306;
    const int64_t era = shifted / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t m = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int32_t>(dayOfYear - (153 * m + 2) / 5 + 1);
    const auto month = static_cast<int32_t>(m < 10 ? m + 3 : m - 9);
    return {static_cast<int32_t>(era * 400 + yearOfEra + (month <= 2 ? 1 : 0)), month, day};
}

}  // namespace Valdrome::CivilDate
