#include <gtest/gtest.h>

#include "platform/http/ForwardedHeaders.hpp"

namespace Valdrome::Platform {
namespace {

struct Case {
    const char* peer;
    std::vector<RequestHeader> headers;
    const char* clientAfter;
    const char* schemeAfter;
};

TEST(ForwardedHeadersTest, OnlyLoopbackPeersMayNameTheClientAndScheme) {
    const Case cases[] = {
        {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.9"}}, "203.0.113.9", "http"},
        {"10.0.0.2", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.9"}}, "10.0.0.2", "http"},
        {"127.8.9.10", {{"X-Forwarded-For", "203.0.113.9"}}, "203.0.113.9", "http"},
        {"::1", {{"X-Forwarded-Proto", "https"}}, "::1", "https"},
        {"::ffff:127.0.0.1", {{"X-Forwarded-Proto", "https"}}, "::ffff:127.0.0.1", "https"},
        {"::ffff:10.0.0.2", {{"X-Forwarded-Proto", "https"}}, "::ffff:10.0.0.2", "http"},
        {"::2", {{"X-Forwarded-Proto", "https"}}, "::2", "http"},
        {"127.0.0.1", {{"X-Forwarded-Proto", "http, https"}}, "127.0.0.1", "https"},
        // Entries with ports, IPv6 forms, and headers given on two lines (joined with ",").
        {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9:4711"}}, "203.0.113.9", "http"},
        {"127.0.0.1", {{"X-Forwarded-For", "[2001:db8::1]:4711"}}, "2001:db8::1", "http"},
        {"127.0.0.1", {{"X-Forwarded-For", "2001:db8::1"}}, "2001:db8::1", "http"},
        {"127.0.0.1", {{"X-Forwarded-For", "1.1.1.1"}, {"X-Forwarded-For", "2.2.2.2"}}, "2.2.2.2", "http"},
        // An entry that is no address changes nothing, not even the scheme.
        {"127.0.0.1", {{"X-Forwarded-For", "unknown"}, {"X-Forwarded-Proto", "https"}}, "127.0.0.1", "http"},
        {"127.0.0.1", {{"X-Forwarded-For", "1.2.3.4, bogus"}}, "127.0.0.1", "http"},
        {"127.0.0.1", {{"X-Forwarded-For", "1.2.3.4:99999"}}, "127.0.0.1", "http"},
        // A scheme that is not valid leaves the scheme; the address still applies.
        {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9"}, {"X-Forwarded-Proto", "ht tp"}}, "203.0.113.9", "http"},
        {"127.0.0.1", {{"X-Forwarded-Proto", "1http"}}, "127.0.0.1", "http"},
        // Empty list elements are no entries: the rightmost non-empty one counts.
        {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9,"}}, "203.0.113.9", "http"},
        {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.9 , ,"}}, "203.0.113.9", "http"},
        {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9"}, {"X-Forwarded-For", " "}}, "203.0.113.9", "http"},
        {"127.0.0.1", {{"X-Forwarded-Proto", "https,"}}, "127.0.0.1", "https"},
        {"127.0.0.1", {{"X-Forwarded-Proto", "https, ,"}}, "127.0.0.1", "https"},
        {"127.0.0.1", {{"X-Forwarded-Proto", ","}}, "127.0.0.1", "http"},
        {"10.0.0.2", {{"X-Forwarded-For", "203.0.113.9,"}}, "10.0.0.2", "http"},
        // An X-Forwarded-For without an entry names no address, so it does not stop the scheme.
        {"127.0.0.1", {{"X-Forwarded-For", ""}, {"X-Forwarded-Proto", "https"}}, "127.0.0.1", "https"},
        {"127.0.0.1", {{"X-Forwarded-For", " , "}, {"X-Forwarded-Proto", "https"}}, "127.0.0.1", "https"},
        // A bad entry left of the rightmost one plays no part; a bad rightmost one stops both.
        {"127.0.0.1", {{"X-Forwarded-For", "bogus, 203.0.113.9,"}, {"X-Forwarded-Proto", "https"}}, "203.0.113.9",
         "https"},
        {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9, bogus,"}, {"X-Forwarded-Proto", "https,"}}, "127.0.0.1",
         "http"},
    };
    for (const auto& c : cases) {
        HttpContext context;
        context.ClientAddress = IpAddress::Parse(c.peer);
        ASSERT_TRUE(context.ClientAddress) << c.peer;
        context.Headers = c.headers;
        ApplyForwardedHeaders(context);
        ASSERT_TRUE(context.ClientAddress);
        EXPECT_EQ(context.ClientAddress->ToString(), c.clientAfter) << c.peer << " " << c.headers[0].Value;
        EXPECT_EQ(context.Scheme, c.schemeAfter) << c.peer << " " << c.headers[0].Value;
    }
}

TEST(ForwardedHeadersTest, UnknownPeerStaysUnknown) {
    HttpContext context;
    context.Headers = {{"X-Forwarded-For", "203.0.113.9"}};
    ApplyForwardedHeaders(context);
    EXPECT_FALSE(context.ClientAddress.has_value());
}

TEST(ForwardedHeadersTest, ParsesEntriesWithAndWithoutPort) {
    auto v4 = ParseForwardedFor(" 203.0.113.9:8080 ");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->Port, 8080);
    auto v6 = ParseForwardedFor("[::1]");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->Address.ToString(), "::1");
    for (const char* bad : {"", "[::1", "[1.2.3.4]", "::1:80:x", "1.2.3.4:", "[::1]x", "host:80"})
        EXPECT_FALSE(ParseForwardedFor(bad)) << bad;
}

}  // namespace
}  // namespace Valdrome::Platform
