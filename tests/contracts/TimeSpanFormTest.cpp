/*
 * Pins the text form of a time span in both directions with tables of ticks and texts. The writer
 * and the reader are first checked apart, then the writer's output is fed to the reader. The
 * reader takes more forms than the writer makes: "1" reads as one day, which is written
 * "1.00:00:00".
 */
#include <gtest/gtest.h>

#include <limits>

#include "contracts/ValueForms.hpp"
#include "support/ValueTexts.hpp"

namespace Valdrome {
namespace {

constexpr int64_t Minute = 60 * TicksPerSecond;
constexpr int64_t Hour = 60 * Minute;
constexpr int64_t Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Min = std::numeric_limits<int64_t>::min();

TEST(TimeSpanForm, Writes) {
    // Days appear only when not zero, and the fraction is absent or has seven digits: 36 hours
    // give "1.12:00:00". Min is one tick larger in magnitude than Max, so it cannot be negated
    // before formatting.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"},
        {Hour, "01:00:00"},
        {36 * Hour, "1.12:00:00"},
        {15 * TicksPerSecond / 10, "00:00:01.5000000"},
        {-90 * Minute, "-01:30:00"},
        {1, "00:00:00.0000001"},
        {-1, "-00:00:00.0000001"},
        {TicksPerDay, "1.00:00:00"},
        {Max, "10675199.02:48:05.4775807"},
        {Min, "-10675199.02:48:05.4775808"},
    };
    for (const auto& [ticks, text] : cases) EXPECT_EQ(Tests::TimeSpanText({ticks}), text);
}

TEST(TimeSpanForm, ReadsEveryForm) {
    // A lone number counts days, two fields are hours and minutes, and a short fraction is filled
    // up with zeros: ".5" is 5,000,000 ticks.
    const std::pair<const char*, int64_t> cases[] = {
        {"1", TicksPerDay},
        {"0", 0},
        {"-2", -2 * TicksPerDay},
        {"1:30", 90 * Minute},
        {"01:00", Hour},
        {"00:30:00", 30 * Minute},
        {"1.00:00:00", TicksPerDay},
        {"1.02:03", TicksPerDay + 2 * Hour + 3 * Minute},
        {"1.02:03:04", TicksPerDay + 2 * Hour + 3 * Minute + 4 * TicksPerSecond},
        {"1.02:03:04.5", TicksPerDay + 2 * Hour + 3 * Minute + 45 * TicksPerSecond / 10},
        {"-01:30:00", -90 * Minute},
        {"00:00:01.5", 15 * TicksPerSecond / 10},
        {"00:00:00.1234567", 1'234'567},
        {"00:00:00.0000001", 1},
        {"000000001:02", Hour + 2 * Minute},
        {"10675199", 10675199 * TicksPerDay},
        {"10675199.02:48:05.4775807", Max},
        {"-10675199.02:48:05.4775808", Min},
    };
    for (const auto& [text, ticks] : cases) {
        SCOPED_TRACE(text);
        const auto read = ValueForms::ParseTimeSpan(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Ticks, ticks);
    }
}

TEST(TimeSpanForm, RefusesOtherTexts) {
    // 4294967296 is 2^32 and would wrap to 0 in 32 bits; 10675200 is one day too many.
    for (const char* text : {
             "", "-", "+1", " 1", "1 ", "1:00:00 ", "24:00:00", "01:60:00", "00:00:60", "00:00:00.12345678",
             "00:00:00.", "1.", "1.02", "1:", "1:2:3:4", "1:00.5", "1,5", "1.02:03.5", "--1", "1.-02:00",
             "4294967296", "4294967295:00", "10675200", "10675199.02:48:05.4775808", "-10675199.02:48:05.4775809",
             "1e3", "P1D", "01:00:00Z", "\xEF\xBC\x91"}) {
        EXPECT_FALSE(ValueForms::ParseTimeSpan(text)) << text;
    }
}

TEST(TimeSpanForm, WrittenFormReadsBack) {
    // The typed zero keeps the list to one element type; a plain 0 would not compile.
    for (const int64_t ticks : {int64_t{0}, Hour, 36 * Hour + 1, -90 * Minute - 7, 123 * TicksPerDay + 4567, Max, Min}) {
        const auto read = ValueForms::ParseTimeSpan(Tests::TimeSpanText({ticks}));
        ASSERT_TRUE(read) << ticks;
        EXPECT_EQ(read->Ticks, ticks);
    }
}

}  // namespace
}  // namespace Valdrome
