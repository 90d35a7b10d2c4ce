// The two api log lines: their pieces, the encoded path and the status names.
#include <gtest/gtest.h>

#include "access/AuthAndLogMiddleware.hpp"
#include "access/PathEncoding.hpp"
#include "access/StatusNames.hpp"

namespace Valdrome::Middlewares {
namespace {

using Platform::HttpContext;
using Platform::IpAddress;

// Builds a request with a fixed host and trace id, so the expected lines can be written out in
// full. An empty query means no question mark at all; a test that wants a bare one sets HasQuery
// itself.
HttpContext Request(std::string method, std::string path, std::string query, const char* client) {
    HttpContext context;
    context.Method = std::move(method);
    context.Path = std::move(path);
    // Must come before the next line, which moves the query away.
    context.HasQuery = !query.empty();
    context.RawQuery = std::move(query);
    // The request line takes the host part of its URL from this header.
    context.Headers.push_back({"Host", "localhost:5269"});
    // A null client leaves the address unset, as for a connection that reports none.
    if (client) context.ClientAddress = *IpAddress::Parse(client);
    context.TraceIdentifier = "0HN1:00000001";
    return context;
}

// The request line shows the path and query as received, while the response line percent-encodes
// the path and leaves the query out. So "/f/My Tool" keeps its blank in the first line and reads
// "/f/My%20Tool" in the second.
TEST(LogLines, WorkedExamples) {
    struct Case {
        HttpContext Context;
        int Status;
        const char* RequestLine;
        const char* ResponseLine;
    };
    // Not const, because the loop writes the status into each context.
    Case cases[] = {
        {Request("GET", "/f/Tool", "v=1.2", "203.0.113.7"), 200,
         "[0HN1:00000001] 203.0.113.7 GET http://localhost:5269/f/Tool?v=1.2",
         "[0HN1:00000001] 203.0.113.7 GET /f/Tool returns 200(OK)"},
        {Request("GET", "/wp-login.php", "", "203.0.113.7"), 499,
         "[0HN1:00000001] 203.0.113.7 GET http://localhost:5269/wp-login.php",
         "[0HN1:00000001] 203.0.113.7 GET /wp-login.php returns 499(499)"},
        {Request("GET", "/c/save", "", "198.51.100.20"), 403,
         "[0HN1:00000001] 198.51.100.20 GET http://localhost:5269/c/save",
         "[0HN1:00000001] 198.51.100.20 GET /c/save returns 403(Forbidden)"},
        {Request("GET", "/f/My Tool", "", "203.0.113.7"), 200,
         "[0HN1:00000001] 203.0.113.7 GET http://localhost:5269/f/My Tool",
         "[0HN1:00000001] 203.0.113.7 GET /f/My%20Tool returns 200(OK)"},
        // No client address: nothing between "] " and the blank before the method.
        {Request("GET", "/s/files", "", nullptr), 403, "[0HN1:00000001]  GET http://localhost:5269/s/files",
         "[0HN1:00000001]  GET /s/files returns 403(Forbidden)"},
        // The address as reported, not as matched; IPv6 in its RFC 5952 form.
        {Request("GET", "/", "", "::ffff:10.0.0.5"), 200, "[0HN1:00000001] ::ffff:10.0.0.5 GET http://localhost:5269/",
         "[0HN1:00000001] ::ffff:10.0.0.5 GET / returns 200(OK)"},
        {Request("get", "/x", "a=b&c", "2001:0DB8:0:0:0:0:0:1"), 404,
         "[0HN1:00000001] 2001:db8::1 GET http://localhost:5269/x?a=b&c",
         "[0HN1:00000001] 2001:db8::1 GET /x returns 404(NotFound)"},
        // Only a to z are raised; the query is shown as received.
        {Request("pätch", "/x", "q=%20+", "10.0.0.1"), 405, "[0HN1:00000001] 10.0.0.1 PäTCH http://localhost:5269/x?q=%20+",
         "[0HN1:00000001] 10.0.0.1 PäTCH /x returns 405(MethodNotAllowed)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.ResponseLine);
        // The status is set before both calls; the request line must not show it.
        c.Context.Status = c.Status;
        EXPECT_EQ(AuthAndLogMiddleware::RequestLine(c.Context), c.RequestLine);
        EXPECT_EQ(AuthAndLogMiddleware::ResponseLine(c.Context), c.ResponseLine);
    }
}

// HasQuery and RawQuery are separate because "/f/Tool" and "/f/Tool?" have the same empty query
// text but must be logged differently.
TEST(LogLines, AQuestionMarkWithNothingAfterItIsShown) {
    auto context = Request("GET", "/f/Tool", "", "10.0.0.1");
    context.HasQuery = true;
    EXPECT_EQ(AuthAndLogMiddleware::RequestLine(context), "[0HN1:00000001] 10.0.0.1 GET http://localhost:5269/f/Tool?");
}

// A "%" is kept only when two hex digits follow. In "/%%41" the first is followed by "%4" and
// becomes "%25", then "%41" is kept, giving "/%25%41". Other characters are encoded per UTF-8
// byte, so "€" gives three escapes. The case with a zero byte passes its length of 4, as the text
// would otherwise end there.
TEST(LogLines, PathEncoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"/!$&'()*+,-./0123456789:;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~",
         "/!$&'()*+,-./0123456789:;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"},
        {"/My Tool", "/My%20Tool"},
        {"/100%", "/100%25"},
        {"/%", "/%25"},
        {"/%2F%2f%Aa", "/%2F%2f%Aa"},  // escapes are kept, in their letter case
        {"/%2G%G2", "/%252G%25G2"},
        {"/%A", "/%25A"},
        {"/%%41", "/%25%41"},
        {"/\"#<>?[\\]^`{|}", "/%22%23%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D"},
        {"/\t\r\n\x7f", "/%09%0D%0A%7F"},
        {std::string("/a\0b", 4), "/a%00b"},
        {"/Grüße €", "/Gr%C3%BC%C3%9Fe%20%E2%82%AC"},
        {"/\xF0\x9F\x98\x80", "/%F0%9F%98%80"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        // Starting with text in the buffer shows that the function appends and leaves what is
        // already there alone.
        std::string out = "prefix";
        AppendPercentEncodedPath(out, path);
        EXPECT_EQ(out, "prefix" + expected) << path;
    }
}

TEST(LogLines, StatusNames) {
    const std::pair<int, const char*> named[] = {
        {100, "Continue"}, {103, "EarlyHints"}, {200, "OK"}, {203, "NonAuthoritativeInformation"}, {226, "IMUsed"},
        {300, "MultipleChoices"}, {301, "MovedPermanently"}, {302, "Found"}, {303, "SeeOther"},
        {304, "NotModified"}, {306, "Unused"}, {307, "TemporaryRedirect"}, {308, "PermanentRedirect"},
        {400, "BadRequest"}, {403, "Forbidden"}, {404, "NotFound"}, {405, "MethodNotAllowed"},
        {412, "PreconditionFailed"}, {413, "RequestEntityTooLarge"}, {414, "RequestUriTooLong"},
        {416, "RequestedRangeNotSatisfiable"}, {421, "MisdirectedRequest"}, {422, "UnprocessableEntity"},
        {431, "RequestHeaderFieldsTooLarge"}, {451, "UnavailableForLegalReasons"}, {500, "InternalServerError"},
        {505, "HttpVersionNotSupported"}, {508, "LoopDetected"}, {510, "NotExtended"},
        {511, "NetworkAuthenticationRequired"},
    };
    // Wrapping the name in a string_view compares characters; two const char pointers would be
    // compared by address.
    for (const auto& [code, name] : named) EXPECT_EQ(StatusName(code), std::optional<std::string_view>(name)) << code;
    // These lie just past a run of named codes, such as 104, 227, 309 and 512, in gaps between
    // them, such as 418 and 430, or outside the three-digit codes, such as -1 and 1000. Each must
    // give nothing, not a neighbor's name.
    for (const int code : {-1, 0, 99, 104, 199, 209, 227, 309, 418, 420, 425, 427, 430, 499, 509, 512, 600, 1000})
        EXPECT_EQ(StatusName(code), std::nullopt) << code;
}

// With no name the number takes its place in the brackets, so 499 reads "499(499)" and 0 reads
// "0(0)"; the brackets are never empty.
TEST(LogLines, UnnamedCodesAreWrittenTwice) {
    for (const int code : {499, 418, 599, 0}) {
        auto context = Request("GET", "/", "", "10.0.0.1");
        context.Status = code;
        const std::string text = std::to_string(code);
        EXPECT_EQ(AuthAndLogMiddleware::ResponseLine(context),
                  "[0HN1:00000001] 10.0.0.1 GET / returns " + text + "(" + text + ")");
    }
}

}  // namespace
}  // namespace Valdrome::Middlewares
