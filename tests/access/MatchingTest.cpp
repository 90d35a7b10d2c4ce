// Which client addresses each kind of entry matches, across the two families.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "access/AuthAndLogMiddleware.hpp"

namespace Valdrome::Middlewares {
namespace {

using Platform::IpAddress;

// Either list may be empty: a range with bounds of two families has no address that it matches.
struct MatchCase {
    const char* Entry;
    std::vector<const char*> Matches;
    std::vector<const char*> Misses;
};

TEST(Matching, EachEntryMatchesItsAddressesAndNoOthers) {
    const MatchCase cases[] = {
        {"10.0.0.5", {"10.0.0.5"}, {"10.0.0.4", "10.0.0.6", "::ffff:10.0.0.5", "::10.0.0.5", "5.0.0.10"}},
        {"2001:db8::5", {"2001:db8::5", "2001:0db8:0:0:0:0:0:5"}, {"2001:db8::4", "2001:db8::6", "10.0.0.5"}},
        {"10.1.2.3/8", {"10.0.0.0", "10.255.255.255", "10.1.2.3"}, {"9.255.255.255", "11.0.0.0", "::a00:1"}},
        {"0.0.0.0/0", {"0.0.0.0", "203.0.113.7", "255.255.255.255"}, {"::", "::1", "2001:db8::1"}},
        {"::/0", {"::", "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "::ffff:10.0.0.5"}, {"10.0.0.5", "0.0.0.0"}},
        {"192.168.1.128/25", {"192.168.1.128", "192.168.1.255"}, {"192.168.1.127", "192.168.2.128"}},
        {"2001:db8::/127", {"2001:db8::", "2001:db8::1"}, {"2001:db8::2", "2001:db8:0:1::"}},
        {"2001:db8::/33", {"2001:db8:7fff::1"}, {"2001:db8:8000::", "2001:db9::"}},
        // Mapped clients arrive unmapped, so a mapped network only ever sees IPv6 clients.
        {"::ffff:10.0.0.0/104", {"::ffff:10.0.0.1"}, {"10.0.0.1"}},
        {"10.0.0.9-10.0.0.1", {"10.0.0.1", "10.0.0.5", "10.0.0.9"}, {"10.0.0.0", "10.0.0.10"}},
        {"10.0.0.0-10.0.0.255", {"10.0.0.0", "10.0.0.255"}, {"::a00:5", "::ffff:10.0.0.5", "2001:db8::a00:5"}},
        {"2001:db8::1-2001:db8::ff", {"2001:db8::1", "2001:db8::ff"}, {"2001:db8::", "2001:db8::100", "0.0.0.1"}},
        {"10.0.0.1-2001:db8::1", {}, {"10.0.0.1", "10.0.0.2", "2001:db8::1", "::"}},
        // The whole 128-bit value counts, not only the low 64 bits.
        {"::1-::ffff", {"::1", "::ffff"}, {"1::1", "ffff::1"}},
        {"0.0.0.0-255.255.255.255", {"0.0.0.0", "255.255.255.255"}, {"::"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        const auto list = AuthAndLogMiddleware::InitializeIpList({std::string(c.Entry)});
        // Asks the matcher itself, not the list, so a failure here lies in the matcher or in the
        // reading of the entry. Each case holds one entry, hence index 0.
        for (const char* address : c.Matches) EXPECT_TRUE(list[0]->IsMatch(*IpAddress::Parse(address))) << address;
        for (const char* address : c.Misses) EXPECT_FALSE(list[0]->IsMatch(*IpAddress::Parse(address))) << address;
    }
}

// The three hits each need a different entry, one network, one range and one single address, so
// none of them can be left out of the list's answer.
TEST(Matching, AListMatchesWhenAnyEntryDoes) {
    const auto list = AuthAndLogMiddleware::InitializeIpList(
        {std::string("10.0.0.0/8"), std::string("2001:db8::1-2001:db8::9"), std::string("192.0.2.1")});
    EXPECT_TRUE(list.AnyMatch(*IpAddress::Parse("10.9.9.9")));
    EXPECT_TRUE(list.AnyMatch(*IpAddress::Parse("2001:db8::9")));
    EXPECT_TRUE(list.AnyMatch(*IpAddress::Parse("192.0.2.1")));
    EXPECT_FALSE(list.AnyMatch(*IpAddress::Parse("192.0.2.2")));
    // A list without entries matches nobody. Callers that want an empty list to let everyone in
    // must test for that themselves.
    EXPECT_FALSE(IpMatchers::IpMatcherList().AnyMatch(*IpAddress::Parse("10.0.0.1")));
}

// The list answers from its interval index; it must agree with asking every matcher in turn,
// also where intervals nest, overlap, touch or reach the ends of the address space.
TEST(Matching, TheListAgreesWithEveryMatcherAskedInTurn) {
    const std::vector<Text> entries = {
        std::string("10.0.0.0/8"),        std::string("10.20.0.0/16"),      std::string("10.255.255.255"),
        std::string("11.0.0.0-11.0.0.9"), std::string("11.0.0.10"),         std::string("11.0.0.5-11.0.0.20"),
        std::string("0.0.0.0/32"),        std::string("255.255.255.0/24"),  std::string("192.0.2.50-192.0.2.10"),
        std::string("192.0.2.60-192.0.2.60"), std::string("12.0.0.0-2001:db8::1"), std::string("::/128"),
        std::string("ffff::/16"),         std::string("2001:db8::/32"),     std::string("2001:db8:1::/48"),
        std::string("2001:db9::5-2001:db9::1"), std::string("::ffff:0:0/96"),
    };
    std::vector<std::string> probes = {"0.0.0.0", "0.0.0.1", "9.255.255.255", "10.0.0.0", "11.0.0.0", "11.0.0.20",
                                       "11.0.0.21", "12.0.0.0", "192.0.2.9", "192.0.2.10", "192.0.2.50", "192.0.2.51",
                                       "192.0.2.59", "192.0.2.60", "192.0.2.61", "255.255.254.255", "255.255.255.0",
                                       "255.255.255.255", "::", "::1", "2001:db8::1", "2001:db7:ffff:ffff:ffff:ffff:ffff:ffff",
                                       "2001:db9::", "2001:db9::1", "2001:db9::5", "2001:db9::6", "::ffff:10.0.0.1",
                                       "fffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"};
    // A fixed seed makes the generator give the same numbers on each run, so a failure can be
    // repeated.
    std::mt19937 random(20261221);
    for (int i = 0; i < 2000; ++i) {
        std::array<uint8_t, 16> bytes{};
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        if (i % 2) probes.push_back(IpAddress::FromV4(random() % 2 ? random() : 0x0A000000u | (random() & 0x00FFFFFF)).ToString());
        else probes.push_back(IpAddress::FromV6(bytes).ToString());
    }
    // Every order of adding must give the same answers.
    std::vector<Text> shuffled = entries;
    // Each round shuffles the order left by the one before. An index that depended on the order of
    // adding, for example by losing an outer interval when a nested one comes first, would differ
    // in some round.
    for (int round = 0; round < 20; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const auto list = AuthAndLogMiddleware::InitializeIpList(shuffled);
        for (const auto& probe : probes) {
            const auto address = *IpAddress::Parse(probe);
            // The slow answer serves as the reference: it asks each matcher directly and uses no
            // index.
            const bool expected = std::any_of(list.begin(), list.end(), [&](const auto& m) { return m->IsMatch(address); });
            // Stops at the first disagreement; with over 2000 probes in 20 rounds, one wrong
            // interval could otherwise flood the output.
            ASSERT_EQ(list.AnyMatch(address), expected) << probe << " in round " << round;
        }
    }
}

}  // namespace
}  // namespace Valdrome::Middlewares
