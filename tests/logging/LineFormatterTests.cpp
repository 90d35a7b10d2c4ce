/*
 * Feeds hand-made spdlog messages to LineFormatter and compares the resulting bytes: time, level
 * word, TAB, message and CR LF, the escaping of control characters, and the extra field of the
 * error layout. The fixture's Format is the common path from message to line, and the time zone is
 * set before the first of its tests because the expected times are local. The last test takes
 * DescribeError by itself.
 */
#include <gtest/gtest.h>

#include <spdlog/details/log_msg.h>

#include <stdexcept>
#include <string>

#include "logging/AttachedError.hpp"
#include "logging/LineFormatter.hpp"
#include "logging/LogFiles.hpp"

namespace Valdrome::Utilities {
namespace {

using namespace std::string_literals;
using Testing::LocalMoment;

class LineFormatterTest : public ::testing::Test {
protected:
    // Runs once, ahead of the fixture's first test. LocalMoment and the formatter must work in the
    // same zone, or the expected times would not match.
    static void SetUpTestSuite() { Testing::UseTestTimeZone(); }

    static std::string Format(LineFormatter& formatter, std::chrono::system_clock::time_point moment,
                              spdlog::level::level_enum level, std::string_view message) {
        // The text goes in as pointer and length, so a NUL inside it does not end it. log_msg
        // merely refers to the text, which therefore has to outlive the format call.
        const spdlog::details::log_msg msg(moment, {}, "Api", level, spdlog::string_view_t(message.data(), message.size()));
        spdlog::memory_buf_t out;
        formatter.format(msg, out);
        return std::string(out.data(), out.size());
    }
};

TEST_F(LineFormatterTest, WritesTheLayoutByteForByte) {
    struct Case {
        std::chrono::system_clock::time_point Moment;
        spdlog::level::level_enum Level;
        std::string Message;
        std::string Line;
    };
    // 123499 microseconds give .1234, where rounding would give .1235; 50 give .0000 and 100 give
    // .0001. At 999999, rounding would even spill into the next second.
    const Case cases[] = {
        // Four fraction digits, cut and not rounded; local time (the zone is UTC+01:30).
        {LocalMoment(2026, 12, 19, 13, 5, 7, 123499), spdlog::level::info, "SaveDatabase=True",
         "[13:05:07.1234] INFO\tSaveDatabase=True\r\n"},
        {LocalMoment(2026, 12, 19, 0, 0, 0), spdlog::level::trace, "t", "[00:00:00.0000] TRACE\tt\r\n"},
        {LocalMoment(2026, 12, 19, 23, 59, 59, 999999), spdlog::level::debug, "d", "[23:59:59.9999] DEBUG\td\r\n"},
        {LocalMoment(2026, 1, 2, 9, 8, 7, 50), spdlog::level::warn, "w", "[09:08:07.0000] WARN\tw\r\n"},
        {LocalMoment(2026, 1, 2, 9, 8, 7, 100), spdlog::level::err, "e", "[09:08:07.0001] ERROR\te\r\n"},
        {LocalMoment(2026, 1, 2, 9, 8, 7, 5000), spdlog::level::critical, "c", "[09:08:07.0050] FATAL\tc\r\n"},
        // The message is not formatted: braces, percent signs and TAB stay; UTF-8 stays.
        {LocalMoment(2026, 1, 2, 9, 8, 7), spdlog::level::info, "{} {0} {:x} %s\tx", "[09:08:07.0000] INFO\t{} {0} {:x} %s\tx\r\n"},
        {LocalMoment(2026, 1, 2, 9, 8, 7), spdlog::level::info, "Gr\xC3\xBC\xC3\x9F", "[09:08:07.0000] INFO\tGr\xC3\xBC\xC3\x9F\r\n"},
        {LocalMoment(2026, 1, 2, 9, 8, 7), spdlog::level::info, "", "[09:08:07.0000] INFO\t\r\n"},
    };
    // One formatter serves all the cases, whose moments jump back and forth between days, so a
    // time wrongly kept from an earlier line could show up in a later one.
    LineFormatter formatter;
    for (const auto& c : cases) EXPECT_EQ(Format(formatter, c.Moment, c.Level, c.Message), c.Line) << c.Message;
}

TEST_F(LineFormatterTest, WritesControlCharactersOfTheMessageAsPercentHex) {
    struct Case {
        std::string Message;
        std::string Written;
    };
    // The s suffix keeps the text after the NUL, which a plain literal would lose on conversion.
    // Literals are split after \x7F and \xA9 because a hex escape would also swallow the "b" or
    // "0" that follows. In \xC2\xC2\x85 the first byte starts nothing and stays, while the second
    // starts a NEL and is escaped. In "0123456\xC2\x85" the pair straddles the first block, at
    // offsets 7 and 8.
    const Case cases[] = {
        {"/a%0D%0A", "/a%0D%0A"},  // already encoded text is not touched
        {"/a\r\n[13:05:07.1234] INFO\tforged", "/a%0D%0A[13:05:07.1234] INFO\tforged"},
        {"x\ny", "x%0Ay"},
        {"\x01\x1B[31m\x1F", "%01%1B[31m%1F"},
        {"nul\0end"s, "nul%00end"},
        {"tab\tstays", "tab\tstays"},
        // Long texts are looked at eight bytes at a time: controls in and after those blocks.
        {"01234567\x1f", "01234567%1F"},
        {"0123456789abcdef\n0123456789abcdef\t0123456\r", "0123456789abcdef%0A0123456789abcdef\t0123456%0D"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xFF\x20!", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xFF\x20!"},
        // DEL, the C1 controls and the line and paragraph separators, byte by byte: readers that end
        // lines at NEL or U+2028 must not see a forged line either.
        {"probe\xC2\x85[12:00:00.0000] INFO\tF=./file/Secret v9.zip;", "probe%C2%85[12:00:00.0000] INFO\tF=./file/Secret v9.zip;"},
        {"a\x7F" "b", "a%7Fb"},
        {"\xC2\x80\xC2\x9F\xC2\xA0", "%C2%80%C2%9F\xC2\xA0"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA7\xE2\x80\xAA", "%E2%80%A8%E2%80%A9\xE2\x80\xA7\xE2\x80\xAA"},
        // Other bytes stay as they are, broken UTF-8 too: a continuation byte 0x85 is no NEL.
        {"\xC3\x85\x85\xE2\x82\xAC\xED\xA0\x80", "\xC3\x85\x85\xE2\x82\xAC\xED\xA0\x80"},
        {"\xC2\xC2\x85\xE2\x80\xE2\x80\xA8\xC2", "\xC2%C2%85\xE2\x80%E2%80%A8\xC2"},
        {"\xE2\x80", "\xE2\x80"},
        // Across the eight-byte blocks.
        {"0123456\xC2\x85", "0123456%C2%85"},
        {"012345\xE2\x80\xA9" "0123456\x7F", "012345%E2%80%A90123456%7F"},
    };
    LineFormatter formatter;
    const auto moment = LocalMoment(2026, 1, 2, 9, 8, 7);
    for (const auto& c : cases)
        EXPECT_EQ(Format(formatter, moment, spdlog::level::info, c.Message), "[09:08:07.0000] INFO\t" + c.Written + "\r\n");
}

TEST_F(LineFormatterTest, ErrorLayoutAddsATabAndTheAttachedErrorText) {
    // The argument true selects the error layout.
    LineFormatter formatter(true);
    const auto moment = LocalMoment(2026, 1, 2, 9, 8, 7);
    // The TAB after the message is written even when no error is attached, with an empty field
    // behind it.
    EXPECT_EQ(Format(formatter, moment, spdlog::level::warn, "no error"), "[09:08:07.0000] WARN\tno error\t\r\n");
    {
        // While this object lives, lines formatted here carry its text, though nothing is passed
        // to the formatter. The block ends its life before the "after" line, which must have an
        // empty field again. Line breaks in the error text are escaped like those of a message.
        const AttachedError attached("std::runtime_error: disk\nfull");
        EXPECT_EQ(Format(formatter, moment, spdlog::level::err, "save"),
                  "[09:08:07.0000] ERROR\tsave\tstd::runtime_error: disk%0Afull\r\n");
    }
    EXPECT_EQ(Format(formatter, moment, spdlog::level::err, "after"), "[09:08:07.0000] ERROR\tafter\t\r\n");
}

TEST(DescribeErrorTest, GivesKindMessageAndNestedErrors) {
    try {
        try {
            throw std::logic_error("inner");
        } catch (...) {
            // std::throw_with_nested picks up the exception being handled, so it has to be called
            // inside this handler. What it throws is of a type derived from std::runtime_error,
            // yet the description must give the plain name.
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (const std::exception& error) {
        EXPECT_EQ(DescribeError(error), "std::runtime_error: outer ---> std::logic_error: inner");
    }
    // With nothing nested, no arrow follows.
    EXPECT_EQ(DescribeError(std::invalid_argument("bad")), "std::invalid_argument: bad");
}

}  // namespace
}  // namespace Valdrome::Utilities
