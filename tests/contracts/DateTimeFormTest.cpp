#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <span>

#include "contracts/ValueForms.hpp"
#include "platform/time/CivilDate.hpp"
#include "support/ValueTexts.hpp"

namespace Valdrome {
namespace {

constexpr int64_t Minute = 60 * TicksPerSecond;

constexpr int64_t At(int32_t year, int32_t month, int32_t day, int64_t hour = 0, int64_t minute = 0, int64_t second = 0) {
    return CivilDate::ToDays(year, month, day) * TicksPerDay + (hour * 3600 + minute * 60 + second) * TicksPerSecond;
}

void ExpectReads(std::span<const std::pair<const char*, DateTimeOffset>> cases) {
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        const auto read = ValueForms::ParseDateTimeOffset(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Ticks, value.Ticks);
        EXPECT_EQ(read->OffsetMinutes, value.OffsetMinutes);
    }
}

TEST(CivilDate, DaysBothWaysOverTheWholeRange) {
    EXPECT_EQ(CivilDate::ToDays(1, 1, 1), 0);
    EXPECT_EQ(CivilDate::ToDays(1970, 1, 1) * TicksPerDay, UnixEpochTicks);
    for (int64_t days = 0; days <= CivilDate::ToDays(9999, 12, 31); days += 17) {
        const auto date = CivilDate::FromDays(days);
        ASSERT_EQ(CivilDate::ToDays(date.Year, date.Month, date.Day), days);
    }
    const auto last = CivilDate::FromDays(CivilDate::ToDays(9999, 12, 31));
    EXPECT_EQ(last.Year * 10000 + last.Month * 100 + last.Day, 99991231);
}

TEST(DateTimeForm, Writes) {
    const std::pair<DateTimeOffset, const char*> cases[] = {
        {DateTimeOffset::MinValue(), "0001-01-01T00:00:00+00:00"},
        {{At(2026, 12, 19, 8, 19, 2) + 5'000'000, 0}, "2026-12-19T08:19:02.5+00:00"},
        {{At(2026, 12, 19, 10, 19, 2), 120}, "2026-12-19T10:19:02+02:00"},
        {{At(2026, 12, 19, 2, 49, 2), -330}, "2026-12-19T02:49:02-05:30"},
        {{At(2024, 2, 29, 23, 59, 59) + 1, 840}, "2024-02-29T23:59:59.0000001+14:00"},
        {{At(9999, 12, 31, 23, 59, 59) + 9'999'999, -60}, "9999-12-31T23:59:59.9999999-01:00"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Tests::DateTimeOffsetText(value), text);
    // The fraction loses its trailing zeros: .1234500 is written .12345.
    EXPECT_EQ(Tests::DateTimeOffsetText({At(2026, 1, 1) + 1'234'500, 0}), "2026-01-01T00:00:00.12345+00:00");
}

TEST(DateTimeForm, ReadsFormsWithOffset) {
    const std::pair<const char*, DateTimeOffset> cases[] = {
        {"2026-12-19T08:19:02Z", {At(2026, 12, 19, 8, 19, 2), 0}},
        {"2026-12-19T08:19Z", {At(2026, 12, 19, 8, 19), 0}},
        {"2026-12-19T08:19+05", {At(2026, 12, 19, 8, 19), 300}},
        {"2026-12-19T08:19:02+05:30", {At(2026, 12, 19, 8, 19, 2), 330}},
        {"2026-12-19T08:19:02.5-14:00", {At(2026, 12, 19, 8, 19, 2) + 5'000'000, -840}},
        {"2026-12-19T08:19:02.1234567899999999+00:00", {At(2026, 12, 19, 8, 19, 2) + 1'234'567, 0}},
        {"2026-12-19T08:19:02.0000001Z", {At(2026, 12, 19, 8, 19, 2) + 1, 0}},
        {"2024-02-29T23:59:59Z", {At(2024, 2, 29, 23, 59, 59), 0}},
        {"0001-01-01T00:00:00+00:00", DateTimeOffset::MinValue()},
        {"0001-01-01T01:00:00+01:00", {At(1, 1, 1, 1), 60}},
        {"9999-12-31T23:59:59.9999999Z", {At(9999, 12, 31, 23, 59, 59) + 9'999'999, 0}},
    };
    ExpectReads(cases);
}

TEST(DateTimeForm, RefusesOtherTexts) {
    for (const char* text : {
             "", "2026", "2026-12", "2026-12-19Z", "2026-12-19T08", "2026-12-19T08:19:02.",
             "2026-12-19t08:19:02Z", "2026-12-19T08:19:02z", "2026-12-19 08:19:02Z", "2026-12-19T08:19:02,5Z",
             "2026-12-19T08:19:02.12345678901234567Z", "2026-12-19T08:19:02Z ", " 2026-12-19", "2026-12-19T08:19:02ZZ",
             "2026-1-19", "26-12-19", "0000-01-01", "2026-00-10", "2026-13-01", "2026-12-00", "2026-12-32",
             "2026-02-29", "1900-02-29T00:00Z", "2026-12-19T24:00Z", "2026-12-19T23:60Z", "2026-12-19T23:59:60Z",
             "2026-12-19T08:19+15:00", "2026-12-19T08:19+14:01", "2026-12-19T08:19+05:60", "2026-12-19T08:19+0530",
             "2026-12-19T08:19+5", "2026-12-19T08:19-+05", "2026-12-19T08:19+-05", "2026-12-19T08:19+05:3", "2026-12-19T08:19:02+", "0001-01-01T00:00:00+00:01",
             "9999-12-31T23:59:59-00:01", "2026-12-19T8:19Z", "2026-12-19T08:19:2Z", "\xEF\xBC\x92""026-12-19"}) {
        EXPECT_FALSE(ValueForms::ParseDateTimeOffset(text)) << text;
    }
}

// Without an offset the value takes the machine's offset at that date and time.
class LocalTimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(LocalTimeZone, FormsWithoutOffsetTakeTheLocalOffsetOfTheirDate) {
    const std::pair<const char*, DateTimeOffset> cases[] = {
        {"2026-12-19", {At(2026, 12, 19), 60}},
        {"2026-07-01T12:00", {At(2026, 7, 1, 12), 120}},
        {"2026-07-01T12:00:30.25", {At(2026, 7, 1, 12, 0, 30) + 2'500'000, 120}},
        // The hours on both sides of the change to summer time.
        {"2026-03-29T01:59:59", {At(2026, 3, 29, 1, 59, 59), 60}},
        {"2026-03-29T03:00", {At(2026, 3, 29, 3), 120}},
    };
    ExpectReads(cases);
    // Local midnight of the first day lies before the first instant in UTC.
    EXPECT_FALSE(ValueForms::ParseDateTimeOffset("0001-01-01"));
    EXPECT_EQ(ValueForms::LocalOffsetMinutes(At(2026, 12, 19) + 30 * Minute), 60);
}

}  // namespace
}  // namespace Valdrome
