/*
 * Pins down which strings TryParseVersion accepts, which Version they give, and how
 * CompareVersionsDescending sorts the results. How many components a version has is part of its
 * value, so parsing must keep that number and sorting must rank 1.0 against 1.0.0.
 */
#include "cache/StringExtension.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Valdrome::Caches {
namespace {

using Utilities::StringExtension;

TEST(TryParseVersion, ReadsTwoToFourComponents) {
    struct Case {
        const char* Text;
        Version Expected;
    };
    // A lone number gets a second component of 0, so "3" gives 3.0. A minus sign passes only in
    // front of zero.
    const Case cases[] = {
        {"3", {3, 0}},
        {"1.2.3.4", {1, 2, 3, 4}},
        {"1.2.3", {1, 2, 3}},
        {"1 . 2", {1, 2}},
        {" \t1.2\v\f\r\n", {1, 2}},
        {"+1.2", {1, 2}},
        {"-0.2", {0, 2}},
        {"1.-0", {1, 0}},
        {"01.002", {1, 2}},
        {"2147483647.0", {2147483647, 0}},
        {"0000000000000000000001.0", {1, 0}},
    };
    for (const auto& c : cases) {
        // Starts with four nines, so that a component left unset by the parser would show.
        Version version{9, 9, 9, 9};
        ASSERT_TRUE(StringExtension::TryParseVersion(c.Text, version)) << c.Text;
        EXPECT_EQ(version, c.Expected) << c.Text << " gave " << version.ToString();
    }
}

TEST(TryParseVersion, RefusesEverythingElse) {
    // 2147483648 is one more than a signed 32-bit component can hold. The bytes above 0x7F are
    // refused because only ASCII digits and spaces count.
    for (const char* text : {"1.2.3.4.5", "", "   ", "1.", ".1", "1..2", "-1.2", "1.-2", "2147483648.0", "99999999999",
                             "1.0-beta", "1.0 beta", "a", "+", "1.+", "1 2", "1,2", "\xD9\xA1.0", "1.2\xC2\xA0"}) {
        Version version;
        EXPECT_FALSE(StringExtension::TryParseVersion(text, version)) << text;
    }
}

TEST(TryParseVersion, KeepsTheNumberOfComponents) {
    Version twoParts, threeParts, padded;
    ASSERT_TRUE(StringExtension::TryParseVersion("1.0", twoParts));
    ASSERT_TRUE(StringExtension::TryParseVersion("1.0.0", threeParts));
    ASSERT_TRUE(StringExtension::TryParseVersion("1.00", padded));
    EXPECT_NE(twoParts, threeParts);
    EXPECT_EQ(twoParts, padded);
}

TEST(CompareVersionsDescending, OrdersNewestFirstWithAbsentComponentsOldest) {
    // Components compare as numbers, so 1.10 precedes 1.2.
    const std::vector<Version> newestFirst = {{2, 0}, {1, 10}, {1, 2}, {1, 1}, {1, 0, 1}, {1, 0, 0, 0}, {1, 0, 0}, {1, 0}};
    std::vector<Version> shuffled = {newestFirst[5], newestFirst[0], newestFirst[7], newestFirst[2],
                                     newestFirst[6], newestFirst[1], newestFirst[4], newestFirst[3]};
    std::sort(shuffled.begin(), shuffled.end(), CompareVersionsDescending{});
    EXPECT_EQ(shuffled, newestFirst);
}

}  // namespace
}  // namespace Valdrome::Caches
