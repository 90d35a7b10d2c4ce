#pragma once
// Proleptic Gregorian calendar dates as days since 1970-01-01, both ways.
#include <cstdint>

namespace Valdrome::Routes {

struct CivilDate {
    int64_t Year = 1970;
    int Month = 1;  // 1-12
    int Day = 1;    // 1-31

    static constexpr int64_t DaysFromCivil(int64_t year, int month, int day) {
        year -= month <= 2;
        const int64_t era = (year >= 0 ? year : year - 399) / 400;
        const int64_t yearOfEra = year - era * 400;
        const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    static constexpr CivilDate FromDays(int64_t days) {
        days += 719468;
        const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const int64_t dayOfEra = days - era * 146097;
        const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const int64_t shifted = (5 * dayOfYear + 2) / 153;
        const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
        const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
        return {yearOfEra + era * 400 + (month <= 2), month, day};
    }

    static constexpr bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

    static constexpr int DaysInMonth(int64_t year, int month) {
        constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
    }

    // 0 for Sunday to 6 for Saturday.
    static constexpr int WeekDay(int64_t days) {
        const int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
        return static_cast<int>(w < 0 ? w + 7 : w);
    }

    // Floor division, for times before 1970.
    static constexpr int64_t FloorDiv(int64_t value, int64_t divisor) {
        return value / divisor - (value % divisor != 0 && (value < 0) != (divisor < 0));
    }
};

}  // namespace Valdrome::Routes
