/*
 * Checks how a request's headers, query and URL are read from an HttpContext, and how an answer is
 * put back into one and turned into a response head. Contexts are filled by hand, so no connection
 * is involved. Results write status, headers and body into the context; ResponseHeadersValid
 * judges its headers, and WriteResponseHead turns status and headers into text, with the body
 * length passed separately.
 */
#include <gtest/gtest.h>

#include "platform/http/HttpContext.hpp"
#include "platform/http/ResponseHead.hpp"
#include "platform/http/Results.hpp"
#include "platform/http/UrlDecoding.hpp"

namespace Valdrome::Platform {
namespace {

// Names match in any case and empty values are skipped in the join, giving "a,b" and not "a,,b". A
// header that is absent gives nullopt, while one present with only an empty value gives "".
TEST(HttpContextTest, RepeatedHeaderJoinsItsNonEmptyValues) {
    HttpContext context;
    context.Headers = {{"User-Agent", "a"}, {"X-Forwarded-For", "1.2.3.4"}, {"user-agent", ""}, {"USER-AGENT", "b"}};
    EXPECT_EQ(context.Header("user-agent"), "a,b");
    EXPECT_EQ(context.Header("X-FORWARDED-FOR"), "1.2.3.4");
    EXPECT_EQ(context.Header("Referer"), std::nullopt);
    context.Headers = {{"Referer", ""}};
    EXPECT_EQ(context.Header("Referer"), "");
}

TEST(HttpContextTest, AnAppendedHeaderIsTheTextThatHeaderGives) {
    HttpContext context;
    context.Headers = {{"User-Agent", "a"}, {"X-Forwarded-For", "1.2.3.4"}, {"user-agent", ""}, {"USER-AGENT", "b"},
                       {"Referer", ""}, {"Via", ""}, {"via", "x"}};
    for (const char* name : {"user-agent", "X-FORWARDED-FOR", "Referer", "Via", "Host"}) {
        // The leading "<" shows that existing text is kept; for the absent Host nothing is added
        // to it.
        std::string appended = "<";
        context.AppendHeader(appended, name);
        EXPECT_EQ(appended, "<" + context.Header(name).value_or("")) << name;
    }
}

TEST(HttpContextTest, QueryKeysInAnyCaseValuesDecoded) {
    struct Case {
        const char* query;
        const char* key;
        std::optional<std::string> expected;
    };
    // Keys are decoded before they are compared, so "%76" matches "v". Repeated keys join their
    // non-empty values with a comma, a key without "=" counts as empty, and only a missing key
    // gives nullopt. Escapes that do not decode stay as written, in keys as well as in values.
    const Case cases[] = {
        {"v=1.2&a=windows", "v", "1.2"},
        {"V=1.2", "v", "1.2"},
        {"a=linux%20x64", "a", "linux x64"},
        {"a=linux+x64", "a", "linux x64"},
        {"v=1&v=&v=2", "v", "1,2"},
        {"v=", "v", ""},
        {"v", "v", ""},
        {"a=1", "v", std::nullopt},
        {"%76=3", "v", "3"},
        {"a=%zz", "a", "%zz"},
        {"a=linux+arm%FF", "a", "linux arm%FF"},
        {"%61%FF=x&a=y", "a%FF", "x"},
        {"", "v", std::nullopt},
    };
    for (const auto& c : cases) {
        HttpContext context;
        context.RawQuery = c.query;
        // Set for the empty text too, so the last case is a query that is present but has no keys.
        context.HasQuery = true;
        EXPECT_EQ(context.Query(c.key), c.expected) << c.query;
    }
}

TEST(HttpContextTest, DisplayUrlShowsSchemeHostPathAndQuery) {
    HttpContext context;
    context.Scheme = "https";
    context.Headers = {{"Host", "example.org"}};
    // The path is shown as it is held: the blank is not escaped again.
    context.Path = "/f/My Tool";
    EXPECT_EQ(context.DisplayUrl(), "https://example.org/f/My Tool");
    context.HasQuery = true;
    context.RawQuery = "v=1";
    EXPECT_EQ(context.DisplayUrl(), "https://example.org/f/My Tool?v=1");
}

TEST(PercentDecodeTest, DecodesEveryEscapeThatFormsUtf8AndKeepsTheRestAsWritten) {
    // KeepSlash leaves "%2F" encoded, so a path segment cannot gain a separator by decoding.
    // PlusIsSpace turns only a literal "+" into a blank; "%2B" still gives "+".
    enum Mode { Plain, KeepSlash, PlusIsSpace };
    struct Case {
        std::string text;
        Mode mode;
        std::string expected;
    };
    // An expected value written as "\xFF" "A" needs two literals, because a hex escape takes in
    // every hex digit after it and A is one.
    const Case cases[] = {
        {"a%20b", Plain, "a b"},
        {"100%", Plain, "100%"},
        {"%4", Plain, "%4"},
        {"%zz%4g", Plain, "%zz%4g"},
        {"%2541", Plain, "%41"},  // decoded once
        {"%C3%A9", Plain, "\xC3\xA9"},
        {"%c3%a9", Plain, "\xC3\xA9"},
        {"%E2%82%AC", Plain, "\xE2\x82\xAC"},
        {"%F0%9F%98%80", Plain, "\xF0\x9F\x98\x80"},
        // A byte that starts no character, or a sequence cut short, stays; its neighbours decode.
        {"%FF", Plain, "%FF"},
        {"%41pp%FF", Plain, "App%FF"},
        {"%FF/x.%70hp", Plain, "%FF/x.php"},
        {"%C3/setup.PH%50", Plain, "%C3/setup.PHP"},
        {"%C3", Plain, "%C3"},
        {"%C3%C3%A9", Plain, "%C3\xC3\xA9"},
        {"%E2%82", Plain, "%E2%82"},
        {"%E2%82x%E2%82%AC", Plain, "%E2%82x\xE2\x82\xAC"},
        {"%80%41", Plain, "%80A"},
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        {"%C0%AF", Plain, "%C0%AF"},
        {"%E0%80%AF", Plain, "%E0%80%AF"},
        {"%ED%A0%80", Plain, "%ED%A0%80"},
        {"%F4%90%80%80", Plain, "%F4%90%80%80"},
        {"%F4%8F%BF%BF", Plain, "\xF4\x8F\xBF\xBF"},
        // Raw bytes join escaped ones into a character; a raw byte that makes none stays raw.
        {"\xC3%A9", Plain, "\xC3\xA9"},
        {"%C3\xA9", Plain, "\xC3\xA9"},
        {"\xFF%41", Plain, "\xFF" "A"},
        {"\xC3\xA9%20", Plain, "\xC3\xA9 "},
        // The path keeps its encoded separators; query texts read "+" as a blank.
        {"sub%2FTool", KeepSlash, "sub%2FTool"},
        {"sub%2fTool", Plain, "sub/Tool"},
        {"%FF%2F%C3%A9", KeepSlash, "%FF%2F\xC3\xA9"},
        {"a+b", Plain, "a+b"},
        {"a+b", PlusIsSpace, "a b"},
        {"linux+arm%FF", PlusIsSpace, "linux arm%FF"},
        {"%2B", PlusIsSpace, "+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentDecode(c.text, c.mode == KeepSlash, c.mode == PlusIsSpace), c.expected) << c.text;
}

TEST(ResultsTest, EachResultWritesItsAnswer) {
    struct Case {
        ResultPtr result;
        int status;
        std::optional<std::string> contentType;
        std::string body;
    };
    // Byte strings are built with an explicit length, since a plain C string would end at the
    // leading zero byte. A nullopt type means that no Content-Type header is set at all, not an
    // empty one.
    Case cases[] = {
        {Results::JsonText("{}"), 200, "application/json; charset=utf-8", "{}"},
        {Results::NotFound(), 404, std::nullopt, ""},
        {Results::Text("User-agent: *"), 200, "text/plain; charset=utf-8", "User-agent: *"},
        {Results::Bytes(std::make_shared<const std::string>("\x00\x01", 2)), 200, "application/octet-stream",
         std::string("\x00\x01", 2)},
        {Results::Status(403), 403, std::nullopt, ""},
    };
    for (auto& c : cases) {
        HttpContext context;
        c.result->Execute(context);
        EXPECT_EQ(context.Status, c.status);
        std::optional<std::string> type;
        for (const auto& [name, value] : context.ResponseHeaders)
            if (name == "Content-Type") type = value;
        EXPECT_EQ(type, c.contentType);
        EXPECT_EQ(context.Body, c.body);
    }
}

// The last two arguments decide the Connection header: true, false writes none; false, false
// writes "close"; true, true writes "keep-alive".
TEST(ResponseHeadTest, WritesLengthDateAndConnectionButNoServer) {
    HttpContext context;
    context.Status = 404;
    std::string head;
    WriteResponseHead(head, context, 0, true, false);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(head.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_NE(head.find("\r\nContent-Length: 0\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nDate: "), std::string::npos);
    EXPECT_EQ(head.find("Server"), std::string::npos);
    EXPECT_EQ(head.find("Connection"), std::string::npos);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

    // The string is reused, so it is emptied first; otherwise the searches below could find text
    // of the previous head.
    head.clear();
    // A 304 answer has no body, so the length of 99 passed in must not appear.
    context.Status = 304;
    WriteResponseHead(head, context, 99, false, false);
    EXPECT_EQ(head.find("Content-Length"), std::string::npos);
    EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos);

    head.clear();
    context.Status = 200;
    WriteResponseHead(head, context, 5, true, true);
    EXPECT_NE(head.find("\r\nConnection: keep-alive\r\n"), std::string::npos);
}

TEST(ResponseHeadTest, HeaderValuesThatWouldSplitTheAnswerAreRefused) {
    HttpContext context;
    // Tab, 0x7F and bytes beyond ASCII are allowed in a value; CR, LF and NUL are not.
    context.SetHeader("Content-Disposition", "attachment; filename=a.zip; with\ttab and \x7F\xC3\xA9");
    EXPECT_TRUE(ResponseHeadersValid(context));
    // A forbidden byte anywhere in a value, near its start or after many others.
    for (const std::string& bad : {std::string("a\r\nSet-Cookie: b"), std::string(21, 'x') + '\n', std::string(9, 'x') + '\0' + "y",
                            std::string(16, 'x') + "\r"}) {
        HttpContext evil;
        evil.SetHeader("X-Evil", bad);
        // Prints the size because the values hold control bytes; the sizes 16, 22, 11 and 17
        // differ, so each still identifies its case.
        EXPECT_FALSE(ResponseHeadersValid(evil)) << bad.size();
    }
    // Names are stricter than values: a blank is fine in a value but not in a name.
    HttpContext badName;
    badName.SetHeader("Bad Name", "x");
    EXPECT_FALSE(ResponseHeadersValid(badName));
}

// Date and Connection set by the answer are dropped, whatever their case, because the host writes
// its own. A content-length set by the answer wins over the 99 passed in, and X-Length must not be
// mistaken for it.
TEST(ResponseHeadTest, TheHostsOwnHeadersAreWrittenOnce) {
    HttpContext context;
    context.SetHeader("date", "yesterday");
    context.SetHeader("CONNECTION", "upgrade");
    context.SetHeader("content-length", "7");
    context.SetHeader("X-Length", "8");
    std::string head;
    WriteResponseHead(head, context, 99, true, false);
    EXPECT_EQ(head.find("yesterday"), std::string::npos);
    EXPECT_EQ(head.find("upgrade"), std::string::npos);
    EXPECT_NE(head.find("\r\ncontent-length: 7\r\n"), std::string::npos);  // given by the answer, not made
    EXPECT_EQ(head.find("Content-Length: 99"), std::string::npos);
    EXPECT_NE(head.find("\r\nX-Length: 8\r\n"), std::string::npos);
}

}  // namespace
}  // namespace Valdrome::Platform
