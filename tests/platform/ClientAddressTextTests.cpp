/*
 * Compares the address text writer with IpAddress::ToString and checks that the appending form
 * keeps the text already there.
 */
#include "platform/net/ClientAddressText.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Platform {
namespace {

// The hand-written IPv4 text must be the very text of ToString, digit for digit.
TEST(ClientAddressText, EqualsToStringForEveryForm) {
    for (const char* text : {"0.0.0.0", "127.0.0.1", "9.10.99.100", "203.0.113.7", "255.255.255.255", "1.20.200.0",
                             "::1", "2001:db8::7", "::ffff:192.0.2.1", "fe80::1:2:3:4"}) {
        const auto address = IpAddress::Parse(text);
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(ClientAddressText(*address), address->ToString()) << text;
    }
    // The product repeats the byte four times and the XOR inverts the second and fourth, so each
    // position takes all 256 values: 7 gives 0x07F807F8, or 7.248.7.248.
    for (uint32_t value = 0; value < 256; ++value) {
        const auto address = IpAddress::FromV4(value * 0x01010101u ^ 0x00FF00FFu);
        EXPECT_EQ(ClientAddressText(address), address.ToString());
    }
}

TEST(ClientAddressText, AppendsToWhatIsThere) {
    std::string line = "[1:1] ";
    AppendClientAddressText(line, IpAddress::FromV4(0x0A000001));
    EXPECT_EQ(line, "[1:1] 10.0.0.1");
}

}  // namespace
}  // namespace Valdrome::Platform
