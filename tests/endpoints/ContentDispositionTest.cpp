/*
 * Checks the header that names a download, first its two file name parameters, then the whole
 * text, then a run of calls in which a kept header could be mistaken for another name's. The plain
 * parameter is a reduced ASCII form, and the extended one carries each byte of the name.
 */
#include "endpoints/ContentDisposition.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Routes {
namespace {

TEST(ContentDisposition, NamesTheAttachmentBothWays) {
    // The plain form stays bare while it holds only token characters; a space, slash or bracket
    // brings quotes, inside which quotes and backslashes are escaped. A valid character outside
    // ASCII becomes one underscore however many bytes it has, but bytes of a broken sequence
    // become one each: E2 82 gives "__". The extended form percent-encodes bytes instead, so
    // nothing is lost. Literals such as "a\xFF" "b.zip" are split because the hexadecimal escape
    // would otherwise take in the b.
    const struct {
        const char* Name;
        const char* FileName;
        const char* Extended;
    } cases[] = {
        {"Tool.zip", "Tool.zip", "UTF-8''Tool.zip"},
        {"Tool v1.2.3_windows.zip", "\"Tool v1.2.3_windows.zip\"", "UTF-8''Tool%20v1.2.3_windows.zip"},
        {"sub/Tool v1.zip", "\"sub/Tool v1.zip\"", "UTF-8''sub%2FTool%20v1.zip"},
        {"Caf\xC3\xA9 v1.zip", "\"Caf_ v1.zip\"", "UTF-8''Caf%C3%A9%20v1.zip"},
        {"\xD0\x9F\xD1\x80\xD0\xBE.7z", "___.7z", "UTF-8''%D0%9F%D1%80%D0%BE.7z"},
        {"\xF0\x9F\x98\x80.zip", "_.zip", "UTF-8''%F0%9F%98%80.zip"},  // one character outside the BMP
        {"a\xFF" "b.zip", "a_b.zip", "UTF-8''a%FFb.zip"},              // a byte that starts no character
        {"a\xE2\x82" "b.zip", "a__b.zip", "UTF-8''a%E2%82b.zip"},      // a cut sequence
        {"a\r\nb.zip", "a__b.zip", "UTF-8''a%0D%0Ab.zip"},              // no header injection
        {"a\x7F" "b.zip", "a_b.zip", "UTF-8''a%7Fb.zip"},
        {"a\"b\\c.zip", "\"a\\\"b\\\\c.zip\"", "UTF-8''a%22b%5Cc.zip"},
        {"a'b%c.zip", "a'b%c.zip", "UTF-8''a%27b%25c.zip"},  // token characters outside attr-char
        {"!#$&+-.^_`|~", "!#$&+-.^_`|~", "UTF-8''!#$&+-.^_`|~"},
        {"(x);y=z,w.zip", "\"(x);y=z,w.zip\"", "UTF-8''%28x%29%3By%3Dz%2Cw.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentDisposition::FileNameParameter(c.Name), c.FileName) << c.Name;
        EXPECT_EQ(ContentDisposition::ExtendedFileNameParameter(c.Name), c.Extended) << c.Name;
    }
}

TEST(ContentDisposition, WritesAnAttachmentHeader) {
    EXPECT_EQ(ContentDisposition::Attachment("Tool v1.0_windows.zip"),
              "attachment; filename=\"Tool v1.0_windows.zip\"; filename*=UTF-8''Tool%20v1.0_windows.zip");
    EXPECT_EQ(ContentDisposition::Attachment("Setup.exe"), "attachment; filename=Setup.exe; filename*=UTF-8''Setup.exe");
}

// The header of the last name is kept per thread: a different name, even one that starts
// alike, or the empty name, must never get the kept one.
TEST(ContentDisposition, KeptHeaderBelongsToItsNameOnly) {
    // The order matters, as each step meets what the one before it left. The repeats ask for the
    // name just used, "Setup" is a prefix of it, and the empty name comes once after another name
    // and once after itself. An empty name is no token, so it is written as a pair of quotes.
    const struct {
        const char* Name;
        const char* Header;
    } sequence[] = {
        {"Setup.exe", "attachment; filename=Setup.exe; filename*=UTF-8''Setup.exe"},
        {"Setup.exe", "attachment; filename=Setup.exe; filename*=UTF-8''Setup.exe"},
        {"Setup", "attachment; filename=Setup; filename*=UTF-8''Setup"},
        {"", "attachment; filename=\"\"; filename*=UTF-8''"},
        {"", "attachment; filename=\"\"; filename*=UTF-8''"},
        {"Setup.exe", "attachment; filename=Setup.exe; filename*=UTF-8''Setup.exe"},
        {"sub/Setup.exe", "attachment; filename=\"sub/Setup.exe\"; filename*=UTF-8''sub%2FSetup.exe"},
    };
    for (const auto& step : sequence) EXPECT_EQ(ContentDisposition::Attachment(step.Name), step.Header) << step.Name;
}

}  // namespace
}  // namespace Valdrome::Routes
