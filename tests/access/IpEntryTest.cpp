// Reading the entries of an address list: which texts become which matcher, which stop the start.
#include <gtest/gtest.h>

#include <stdexcept>

#include "access/AuthAndLogMiddleware.hpp"
#include "access/CidrMatcher.hpp"
#include "access/RangeMatcher.hpp"

namespace Valdrome::Middlewares {
namespace {

using namespace IpMatchers;
using Platform::IpAddress;

// The message tells which reading refused the entry: the network one, which also takes single
// addresses, or the one for the bounds of a range.
constexpr const char* BadNetwork = "An invalid IP network was specified.";
constexpr const char* BadAddress = "An invalid IP address was specified.";

// Only std::invalid_argument is turned into text; another exception type escapes and fails the
// test. "(accepted)" differs from both messages, so a wrongly accepted entry shows up in the
// comparison.
std::string ErrorOf(const std::vector<Text>& entries) {
    try {
        AuthAndLogMiddleware::InitializeIpList(entries);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "(accepted)";
}

// Base is the address after masking, in its printed form, so it can differ from the text in Entry.
struct NetworkCase {
    const char* Entry;
    const char* Base;
    int Prefix;
};

TEST(IpEntry, NetworkAndSingleAddressEntriesBecomeCidrMatchers) {
    const NetworkCase cases[] = {
        {"10.0.0.5", "10.0.0.5", 32},
        {"  10.0.0.5\t", "10.0.0.5", 32},  // a single address is trimmed
        {"2001:db8::5", "2001:db8::5", 128},
        {"10.1.2.3/8", "10.0.0.0", 8},  // bits after the prefix are cleared
        {"10.0.0.0/008", "10.0.0.0", 8},  // leading zeros
        {"192.168.77.255/23", "192.168.76.0", 23},
        {"0.0.0.0/0", "0.0.0.0", 0},
        {"255.255.255.255/32", "255.255.255.255", 32},
        {"::/0", "::", 0},
        {"2001:db8:abcd:12ff::1/61", "2001:db8:abcd:12f8::", 61},
        {"2001:db8::1/128", "2001:db8::1", 128},
        {"::ffff:10.1.2.3/104", "::ffff:10.0.0.0", 104},  // embedded IPv4 form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        const auto list = AuthAndLogMiddleware::InitializeIpList({std::string(c.Entry)});
        ASSERT_EQ(list.size(), 1u);
        const auto* cidr = dynamic_cast<const CidrMatcher*>(list[0].get());
        // The cast gives null for another kind of matcher, and the assertion stops here before the
        // pointer is used.
        ASSERT_NE(cidr, nullptr);
        EXPECT_EQ(cidr->Network.BaseAddress.ToString(), c.Base);
        EXPECT_EQ(cidr->Network.PrefixLength, c.Prefix);
    }
}

// The slash decides before the hyphen does: were the hyphen looked at first, this entry would give
// the address message instead.
TEST(IpEntry, TheHyphenAfterASlashIsPartOfTheNetworkText) {
    // "10.0.0.1-10.0.0.9/24": the text before the last "/" is no address.
    EXPECT_EQ(ErrorOf({std::string("10.0.0.1-10.0.0.9/24")}), BadNetwork);
}

// Inside and Outside mostly sit on either side of a bound, so a bound that is off by one is
// noticed.
struct RangeCase {
    const char* Entry;
    const char* Inside;
    const char* Outside;
};

TEST(IpEntry, RangeEntriesAreTrimmedCutAtEveryHyphenAndOrdered) {
    const RangeCase cases[] = {
        {"10.0.0.1-10.0.0.9", "10.0.0.9", "10.0.0.10"},
        {"10.0.0.9-10.0.0.1", "10.0.0.1", "10.0.0.0"},  // reversed bounds are swapped
        {"  10.0.0.1 -\t10.0.0.9 ", "10.0.0.5", "10.0.0.10"},
        {"10.0.0.1-10.0.0.5-10.0.0.9", "10.0.0.5", "10.0.0.6"},  // further pieces ignored
        {"10.0.0.1-10.0.0.5-garbage", "10.0.0.5", "10.0.0.6"},
        {"2001:db8::ff-2001:db8::1", "2001:db8::80", "2001:db8::100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        const auto list = AuthAndLogMiddleware::InitializeIpList({std::string(c.Entry)});
        ASSERT_EQ(list.size(), 1u);
        const auto* range = dynamic_cast<const RangeMatcher*>(list[0].get());
        ASSERT_NE(range, nullptr);
        // Holds for the reversed entries too, since the bounds are put in order when the matcher
        // is built.
        EXPECT_LE(range->Start.Value, range->End.Value);
        EXPECT_TRUE(range->IsMatch(*IpAddress::Parse(c.Inside)));
        EXPECT_FALSE(range->IsMatch(*IpAddress::Parse(c.Outside)));
    }
}

TEST(IpEntry, MixedFamilyRangeIsNotReordered) {
    const RangeMatcher range("2001:db8::1", "10.0.0.1");
    EXPECT_EQ(range.Start.Family, IpAddress::Family::V6);
    EXPECT_EQ(range.End.Family, IpAddress::Family::V4);
    EXPECT_EQ(range.End.Value, 0x0A000001u);
}

TEST(IpEntry, MalformedEntriesStopWithTheirMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.0/33", BadNetwork},
        {"::/129", BadNetwork},
        {"10.0.0.0/", BadNetwork},
        {"10.0.0.0/+8", BadNetwork},
        {"10.0.0.0/-8", BadNetwork},
        {"10.0.0.0/8 ", BadNetwork},  // blanks around a network entry or its "/"
        {" 10.0.0.0/8", BadNetwork},
        {"10.0.0.0 /8", BadNetwork},
        {"10.0.0.0/ 8", BadNetwork},
        {"10.0.0.0/0x8", BadNetwork},
        {"10.0.0.0/99999999999999999999", BadNetwork},  // no overflow into a small number
        {"/8", BadNetwork},
        {"10.0.0.0/8/8", BadNetwork},
        {"10.0.0.256", BadNetwork},
        {"10.0.0", BadNetwork},
        {"", BadNetwork},
        {"   ", BadNetwork},
        {"example.org", BadNetwork},
        {"2001:db8:::1", BadNetwork},
        {"-10.0.0.1", BadAddress},
        {"10.0.0.1-", BadAddress},
        {"10.0.0.1 - ", BadAddress},
        {"10.0.0.1-10.0.0.256", BadAddress},
        {"10.0.0.x-10.0.0.2", BadAddress},
    };
    for (const auto& [entry, message] : cases) {
        SCOPED_TRACE(std::string("entry \"") + entry + "\"");
        EXPECT_EQ(ErrorOf({std::string(entry)}), message);
    }
}

// A null entry gets the same message as an empty one, even after a good entry; it is not skipped.
TEST(IpEntry, NullEntryStopsTheList) {
    EXPECT_EQ(ErrorOf({std::string("10.0.0.1"), std::nullopt}), BadNetwork);
}

// The second entry gives the network message and the third would give the address message, so the
// result shows that reading stopped at the second.
TEST(IpEntry, TheFirstBadEntryStopsAWholeList) {
    EXPECT_EQ(ErrorOf({std::string("10.0.0.1"), std::string("10.0.0.0/33"), std::string("10.0.0.1-")}), BadNetwork);
}

TEST(IpEntry, EntriesKeepTheirOrderAndKind) {
    const auto list = AuthAndLogMiddleware::InitializeIpList(
        {std::string("10.0.0.1-10.0.0.2"), std::string("::1"), std::string("192.168.0.0/16")});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NE(dynamic_cast<const RangeMatcher*>(list[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const CidrMatcher*>(list[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<const CidrMatcher*>(list[2].get()), nullptr);
    // No entries is a valid setting and gives an empty list, not an error.
    EXPECT_TRUE(AuthAndLogMiddleware::InitializeIpList({}).empty());
}

TEST(IpEntry, IpToUintPutsTheFirstByteHighest) {
    EXPECT_EQ(RangeMatcher::IpToUint(*IpAddress::Parse("127.0.0.1")), 0x7F000001u);
    EXPECT_EQ(RangeMatcher::IpToUint(*IpAddress::Parse("255.0.0.254")), 0xFF0000FEu);
}

}  // namespace
}  // namespace Valdrome::Middlewares
