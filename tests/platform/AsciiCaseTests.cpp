#include "platform/text/AsciiCase.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Platform {
namespace {

TEST(AsciiCaseTest, OnlyLettersChangeCase) {
    EXPECT_TRUE(EqualsIgnoreCase("Content-Length", "content-LENGTH"));
    // Pairs 0x20 apart that are not a letter's two cases, and bytes beyond ASCII.
    const struct {
        const char* A;
        const char* B;
    } differ[] = {{"@", "`"}, {"[", "{"}, {"]", "}"}, {"^", "~"}, {"\xC3\xA9", "\xC3\x89"}, {"a", "ab"}};
    for (const auto& c : differ) EXPECT_FALSE(EqualsIgnoreCase(c.A, c.B)) << c.A << " " << c.B;
    EXPECT_EQ(ToLowerAscii("GET /F/Tool@[X]\xC3\x89"), "get /f/tool@[x]\xC3\x89");
    std::string upper = "m=";
    AppendUpperAscii(upper, "get`{z}\xC3\xA9");
    EXPECT_EQ(upper, "m=GET`{Z}\xC3\xA9");
}

}  // namespace
}  // namespace Valdrome::Platform
