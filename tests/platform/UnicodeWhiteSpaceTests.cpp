#include "platform/text/UnicodeWhiteSpace.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Platform {
namespace {

TEST(UnicodeWhiteSpaceTest, IsWhiteSpaceOnlyAndTrimmed) {
    EXPECT_TRUE(IsUnicodeWhiteSpaceOnly(""));
    EXPECT_TRUE(IsUnicodeWhiteSpaceOnly(" \t\r\n\v\f"));
    EXPECT_TRUE(IsUnicodeWhiteSpaceOnly("\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"));  // NBSP, ideographic, LS
    EXPECT_FALSE(IsUnicodeWhiteSpaceOnly(" x "));
    EXPECT_FALSE(IsUnicodeWhiteSpaceOnly("\xE2\x80\x8B"));  // zero width space is not white space
    EXPECT_EQ(TrimUnicodeWhiteSpace("  windows \t"), "windows");
    EXPECT_EQ(TrimUnicodeWhiteSpace("\xC2\xA0win dows\xE2\x80\x83"), "win dows");
    EXPECT_EQ(TrimUnicodeWhiteSpace(" \xFF "), "\xFF");
    EXPECT_EQ(TrimUnicodeWhiteSpace("x\xC2"), "x\xC2");
}

}  // namespace
}  // namespace Valdrome::Platform
