#include "platform/text/Utf8.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace Valdrome::Utf8 {
namespace {

TEST(Utf8Test, IsValidRefusesWhatIsNoCharacter) {
    for (const char* valid : {"", "abc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(IsValid(valid)) << valid;
    for (const char* invalid : {"\x80", "\xC3", "\xC3x", "\xC0\xAF", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                "\xF5\x80\x80\x80", "a\xFF", "\xE0\x80\x80", "\xF0\x80\x80\x80"})
        EXPECT_FALSE(IsValid(invalid)) << invalid;
}

// What Decode gives, one call after the other, over the whole text.
std::vector<char32_t> DecodeAll(std::string_view text, std::vector<std::size_t>& ends) {
    std::vector<char32_t> codePoints;
    for (std::size_t at = 0; at < text.size();) {
        codePoints.push_back(Decode(text, at));
        ends.push_back(at);
    }
    return codePoints;
}

TEST(Utf8Test, DecodeGivesCodePointsAndOneInvalidPerMaximalSubpart) {
    const struct {
        const char* Text;
        std::vector<char32_t> CodePoints;
        std::vector<std::size_t> Ends;
    } cases[] = {
        {"a\xC3\xA9", {U'a', U'\u00E9'}, {1, 3}},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", {U'\u20AC', U'\U0001F600'}, {3, 7}},
        // A truncated sequence is one broken unit; the byte that breaks it starts the next.
        {"\xE2\x82x", {Invalid, U'x'}, {2, 3}},
        {"\xF0\x9F\x98", {Invalid}, {3}},
        // A byte outside the lead's range for the second byte ends the unit at once.
        {"\xE0\x80\x80", {Invalid, Invalid, Invalid}, {1, 2, 3}},
        {"\xED\xA0\x80", {Invalid, Invalid, Invalid}, {1, 2, 3}},
        {"\xF4\x90", {Invalid, Invalid}, {1, 2}},
        {"\xC0\xAF", {Invalid, Invalid}, {1, 2}},
        {"\xFF" "a", {Invalid, U'a'}, {1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> ends;
        EXPECT_EQ(DecodeAll(c.Text, ends), c.CodePoints) << c.Text;
        EXPECT_EQ(ends, c.Ends) << c.Text;
    }
}

TEST(Utf8Test, AppendWritesWhatDecodeReads) {
    for (const char32_t codePoint : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFD', U'\uFFFF',
                                     U'\U00010000', U'\U0010FFFF'}) {
        std::string text;
        Append(text, codePoint);
        std::size_t at = 0;
        EXPECT_EQ(Decode(text, at), codePoint) << static_cast<uint32_t>(codePoint);
        EXPECT_EQ(at, text.size());
    }
}

}  // namespace
}  // namespace Valdrome::Utf8
