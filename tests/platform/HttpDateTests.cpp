/*
 * Checks HttpDate::Format and HttpDate::Parse against known pairs of Unix seconds and text, then
 * against each other. Parse takes the current time as its second argument, and the tests hand it
 * the fixed Now2026, so the reading of two-digit years does not depend on the day the tests run.
 * Text that is no date gives std::nullopt, which keeps the valid result -1 apart from a failure.
 */
#include "platform/text/HttpDate.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Platform {
namespace {

constexpr int64_t Sun06Nov1994 = 784111777;  // 1994-11-06T08:49:37Z
constexpr int64_t Now2026 = 1797811200;       // 2026-12-21T00:00:00Z

// Seconds below zero count back from 1970, so -1 is the last second of 1969. The last case is one
// second past the end of 9999, where the year grows to five digits.
TEST(HttpDate, FormatsImfFixdate) {
    const struct {
        int64_t Seconds;
        const char* Expected;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {Sun06Nov1994, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {1709164800, "Thu, 29 Feb 2024 00:00:00 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
        {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {-62135596800, "Mon, 01 Jan 0001 00:00:00 GMT"},
        {253402300800, "Sat, 01 Jan 10000 00:00:00 GMT"},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpDate::Format(c.Seconds), c.Expected) << c.Seconds;
}

TEST(HttpDate, ReadsTheThreeForms) {
    const struct {
        const char* Text;
        int64_t Expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", Sun06Nov1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", Sun06Nov1994},
        {"Sun Nov  6 08:49:37 1994", Sun06Nov1994},
        {"Sun Nov 06 08:49:37 1994", Sun06Nov1994},
        {"  Sun, 06 Nov 1994 08:49:37 GMT\t", Sun06Nov1994},
        {"sun, 06 NOV 1994 08:49:37 gmt", Sun06Nov1994},
        // The week day is not checked against the date.
        {"Mon, 06 Nov 1994 08:49:37 GMT", Sun06Nov1994},
        {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
        {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
    };
    // An empty optional is unequal to any number, so a text that Parse refuses fails here without
    // a check of its own.
    for (const auto& c : cases) EXPECT_EQ(HttpDate::Parse(c.Text, Now2026), c.Expected) << c.Text;
}

TEST(HttpDate, RefusesWhatIsNoDate) {
    const char* cases[] = {
        "",
        "GMT",
        "1994-11-06T08:49:37Z",
        "Sun, 6 Nov 1994 08:49:37 GMT",     // one-digit day
        "Sun, 06 Nov 94 08:49:37 GMT",      // two-digit year in IMF-fixdate
        "Sun, 06 Nov 1994 08:49:37",        // no zone
        "Sun, 06 Nov 1994 08:49:37 UTC",
        "Sun, 06 Nov 1994 08:49:37 GMT x",  // trailing text
        "Sun, 06 Nov 1994 8:49:37 GMT",
        "Sun, 06 Foo 1994 08:49:37 GMT",
        "Sunny, 06 Nov 1994 08:49:37 GMT",
        "Sun, 31 Feb 2023 08:49:37 GMT",    // no such day
        "Thu, 29 Feb 2023 00:00:00 GMT",
        "Sun, 00 Nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 24:00:00 GMT",
        "Sun, 06 Nov 1994 23:60:00 GMT",
        "Sun, 06 Nov 1994 23:59:60 GMT",
        "Sun, 06 Nov 1994 08:49:37 GMT,Mon, 07 Nov 1994 08:49:37 GMT",  // header given twice
        "Sun Nov  6 08:49:37 94",
        "Sat, 01 Jan 0000 00:00:00 GMT",    // before the calendar
    };
    for (const char* text : cases) EXPECT_EQ(HttpDate::Parse(text, Now2026), std::nullopt) << text;
}

// 1 January 2076 lies within fifty years of Now2026, while 1 January 2077 is eleven days beyond
// them, so "77" falls back to 1977.
TEST(HttpDate, ReadsTwoDigitYearsAsAtMostFiftyYearsAhead) {
    const struct {
        const char* Year;
        int64_t Expected;
    } cases[] = {{"94", 1994}, {"26", 2026}, {"76", 2076}, {"77", 1977}, {"00", 2000}};
    for (const auto& c : cases) {
        const auto parsed = HttpDate::Parse(std::string("Friday, 01-Jan-") + c.Year + " 00:00:00 GMT", Now2026);
        const auto expected = HttpDate::Parse("Fri, 01 Jan " + std::to_string(c.Expected) + " 00:00:00 GMT", Now2026);
        // Without this, two failed parses would compare equal and the case would pass.
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(parsed, expected) << c.Year;
    }
}

TEST(HttpDate, ReadsWhatItWrites) {
    // The step of 37 days, one hour and seven seconds moves the date and the time of day together.
    // The braces make the end 64-bit: 86,400 * 365 * 120 is 3,784,320,000, too large for a 32-bit
    // int.
    for (int64_t seconds = -86'400 * 800; seconds < int64_t{86'400} * 365 * 120; seconds += 86'400 * 37 + 3'607)
        EXPECT_EQ(HttpDate::Parse(HttpDate::Format(seconds), Now2026), seconds) << HttpDate::Format(seconds);
}

}  // namespace
}  // namespace Valdrome::Platform
