#include <gtest/gtest.h>

#include "contracts/Meta.hpp"
#include "contracts/RelaxedEscapingTable.hpp"
#include "platform/text/Utf8.hpp"

namespace Valdrome {
namespace {

std::string Escaped(std::string_view text, Escaping escaping) {
    std::string out;
    Meta::WriteString(out, text, escaping);
    return out;
}

struct EscapeCase {
    const char* Input;
    const char* Default;
    const char* Relaxed;
};

TEST(Escaping, BothEscapingsByteForByte) {
    const EscapeCase cases[] = {
        {"", R"("")", R"("")"},
        {"Tool v1.2_windows.zip", R"("Tool v1.2_windows.zip")", R"("Tool v1.2_windows.zip")"},
        {"a<b", R"("a\u003Cb")", R"("a<b")"},
        {"&'+>`", R"("\u0026\u0027\u002B\u003E\u0060")", R"("&'+>`")"},
        {"!#$%()*,-./:;=?@[]^_{|}~", R"("!#$%()*,-./:;=?@[]^_{|}~")", R"("!#$%()*,-./:;=?@[]^_{|}~")"},
        {"\"", R"("\u0022")", R"("\"")"},
        {"\\", R"("\\")", R"("\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
        {"\x0B\x1F\x7F", R"("\u000B\u001F\u007F")", R"("\u000B\u001F\u007F")"},
        {"\u00E9", R"("\u00E9")", "\"\u00E9\""},
        {"\u4E2D", R"("\u4E2D")", "\"\u4E2D\""},
        {"\u0085", R"("\u0085")", R"("\u0085")"},
        {"\u00A0", R"("\u00A0")", R"("\u00A0")"},
        {"\u3000", R"("\u3000")", R"("\u3000")"},
        {"\u2028\u2029", R"("\u2028\u2029")", R"("\u2028\u2029")"},
        {"\uFEFF", R"("\uFEFF")", R"("\uFEFF")"},
        {"\uE000", R"("\uE000")", R"("\uE000")"},
        {"\u0378", R"("\u0378")", R"("\u0378")"},
        {"\u00AD\u200B\u200C\u200D", R"("\u00AD\u200B\u200C\u200D")", "\"\u00AD\u200B\u200C\u200D\""},
        {"\uFFFD", R"("\uFFFD")", "\"\uFFFD\""},
        {"\U0001F600", R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},
        {"\U0010FFFF", R"("\uDBFF\uDFFF")", R"("\uDBFF\uDFFF")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        EXPECT_EQ(Escaped(c.Input, Escaping::Default), c.Default);
        EXPECT_EQ(Escaped(c.Input, Escaping::Relaxed), c.Relaxed);
    }
    EXPECT_EQ(Escaped(std::string_view("a\0b", 3), Escaping::Default), R"("a\u0000b")");
    EXPECT_EQ(Escaped(std::string_view("a\0b", 3), Escaping::Relaxed), R"("a\u0000b")");
}

// Broken UTF-8 is what a lone surrogate is elsewhere: one escaped replacement per broken sequence.
TEST(Escaping, BrokenUtf8BecomesEscapedReplacement) {
    const std::pair<const char*, const char*> cases[] = {
        {"a\x80z", R"("a\uFFFDz")"},              // a lone continuation byte
        {"a\xC0\x80z", R"("a\uFFFD\uFFFDz")"},    // an overlong form
        {"a\xED\xA0\x80z", R"("a\uFFFD\uFFFD\uFFFDz")"},  // an encoded surrogate
        {"a\xE4\xB8z", R"("a\uFFFDz")"},          // a truncated sequence
        {"a\xF4\x90\x80\x80z", R"("a\uFFFD\uFFFD\uFFFD\uFFFDz")"},  // above U+10FFFF
        {"a\xE4\xB8", R"("a\uFFFD")"},            // truncated at the end
        {"\xFF", R"("\uFFFD")"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(Escaped(input, Escaping::Default), expected);
        EXPECT_EQ(Escaped(input, Escaping::Relaxed), expected);
    }
}

TEST(Escaping, RelaxedTableAllowsTheUnicode16Set) {
    int allowed = 0;
    for (char32_t c = 0; c < 0x10000; ++c) allowed += IsRelaxedAllowed(c) ? 1 : 0;
    EXPECT_EQ(allowed, 55570);
    EXPECT_EQ(RelaxedAllowed.size(), 8192u);
    // Spot checks at the edges of the excluded categories.
    for (const char32_t c : {U'\u0020', U'\u007E', U'\u00A1', U'\u00AD', U'\uD7A3', U'\uF900', U'\uFFFD'})
        EXPECT_TRUE(IsRelaxedAllowed(c)) << std::hex << static_cast<unsigned>(c);
    for (const char32_t c : {U'\u0000', U'\u001F', U'\u0022', U'\u005C', U'\u007F', U'\u009F', U'\u00A0', U'\u1680',
                             U'\u2000', U'\u200A', U'\u202F', U'\u205F', U'\uE000', U'\uF8FF', U'\uFFFF', U'\uFFFE'})
        EXPECT_FALSE(IsRelaxedAllowed(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c = 0xD800; c < 0xE000; ++c) ASSERT_FALSE(IsRelaxedAllowed(c));
    EXPECT_FALSE(IsRelaxedAllowed(0x1F600));
}

// Whatever either escaping writes, the reader gives back the same text.
TEST(Escaping, EveryCodePointSurvivesWriteAndRead) {
    std::string key;
    for (char32_t c = 1; c < 0x110000; c += (c < 0x10000 ? 1 : 97)) {
        if (c >= 0xD800 && c < 0xE000) continue;
        Utf8::Append(key, c);
    }
    for (const Escaping escaping : {Escaping::Default, Escaping::Relaxed}) {
        std::string json = "{";
        Meta::WriteString(json, key, escaping);
        json += ":null}";
        if (escaping == Escaping::Default) {
            EXPECT_EQ(json.find_first_of(std::string("\x80\xFF", 2)), std::string::npos);
            for (const unsigned char c : json) ASSERT_LT(c, 0x80);
        }
        const auto read = Meta::ReadDownloadRecords(json);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->Size(), 1u);
        EXPECT_TRUE(read->Entries()[0].first == key);
    }
}

TEST(Escaping, BrokenKeyReadsBackAsReplacement) {
    std::string json = "{";
    Meta::WriteString(json, "a\xEDz", Escaping::Default);
    json += ":null}";
    const auto read = Meta::ReadDownloadRecords(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Entries()[0].first, "a\uFFFDz");
}

}  // namespace
}  // namespace Valdrome
