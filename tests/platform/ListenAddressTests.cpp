/*
 * Checks how a listen URL is built from a flag and a port, and how such a URL is resolved into the
 * socket addresses to bind, with std::invalid_argument for anything unusable.
 */
#include <gtest/gtest.h>

#include "platform/http/ListenAddress.hpp"

namespace Valdrome::Platform {
namespace {

TEST(ListenAddressTest, BuiltFromTheConfiguration) {
    EXPECT_EQ(BuildListenUrl(false, 5269), "http://*:5269");
    EXPECT_EQ(BuildListenUrl(true, 8080), "http://localhost:8080");
    EXPECT_EQ(BuildListenUrl(true, 0), "http://localhost:0");
    EXPECT_EQ(BuildListenUrl(false, 65535), "http://*:65535");
}

TEST(ListenAddressTest, LocalhostIsBothLoopbacksAndStarIsOneDualStackSocket) {
    auto local = ResolveListenUrl("http://localhost:8080");
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[0].Address, "127.0.0.1");
    EXPECT_FALSE(local[0].Optional);
    EXPECT_EQ(local[1].Address, "::1");
    EXPECT_TRUE(local[1].Optional);  // a machine without IPv6 still serves on 127.0.0.1
    EXPECT_EQ(local[1].Port, 8080);

    auto any = ResolveListenUrl("http://*:5269");
    ASSERT_EQ(any.size(), 1u);
    EXPECT_EQ(any[0].Address, "::");
    EXPECT_TRUE(any[0].DualStack);
    EXPECT_EQ(any[0].Port, 5269);

    // The brackets belong to the URL form of an IPv6 address and are gone from the resolved one.
    auto literal = ResolveListenUrl("http://[::1]:80");
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_EQ(literal[0].Address, "::1");
}

TEST(ListenAddressTest, RefusesWhatIsNoListenAddress) {
    // 65536 is one above the largest port. A host name other than localhost is refused rather than
    // looked up.
    for (const char* bad : {"https://*:80", "http://*", "http://*:x", "http://*:65536", "http://example.org:80", ""})
        EXPECT_THROW(ResolveListenUrl(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace Valdrome::Platform
