#include <gtest/gtest.h>

#include "platform/http/RequestParser.hpp"

namespace Valdrome::Platform {
namespace {

using Outcome = RequestParser::Outcome;

RequestParser::Result ParseAll(std::string_view text, RequestHead& head, ParserLimits limits = {}) {
    RequestParser parser(limits);
    return parser.Parse(text, head);
}

TEST(RequestParserTest, ReadsAHeadAndStopsAtItsEnd) {
    const std::string text = "GET /c/flush?x=1 HTTP/1.1\r\nHost: a\r\nX-Many: 1\r\nx-many: 2\r\n\r\nGET / HTTP/1.1\r\n";
    RequestHead head;
    auto result = ParseAll(text, head);
    ASSERT_EQ(result.State, Outcome::Complete);
    EXPECT_EQ(text.substr(result.Consumed), "GET / HTTP/1.1\r\n");  // the pipelined next request stays
    EXPECT_EQ(head.Method, "GET");
    EXPECT_EQ(head.Target, "/c/flush?x=1");
    EXPECT_EQ(head.Minor, 1);
    EXPECT_TRUE(head.KeepAlive);
    ASSERT_EQ(head.Headers.size(), 3u);
    EXPECT_EQ(head.Headers[2].Name, "x-many");
    EXPECT_EQ(head.Headers[2].Value, "2");
}

TEST(RequestParserTest, WaitsForMoreBytesPieceByPiece) {
    const std::string text = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    RequestParser parser;
    RequestHead head;
    for (size_t i = 1; i < text.size(); ++i)
        ASSERT_EQ(parser.Parse(std::string_view(text).substr(0, i), head).State, Outcome::NeedMore) << i;
    EXPECT_EQ(parser.Parse(text, head).State, Outcome::Complete);
}

TEST(RequestParserTest, KnowsStandardMethodsInAnyCase) {
    RequestHead head;
    ASSERT_EQ(ParseAll("get / HTTP/1.1\r\nHost: a\r\n\r\n", head).State, Outcome::Complete);
    EXPECT_EQ(head.Method, "GET");
    ASSERT_EQ(ParseAll("BREW / HTTP/1.1\r\nHost: a\r\n\r\n", head).State, Outcome::Complete);
    EXPECT_EQ(head.Method, "BREW");
}

TEST(RequestParserTest, KeepAliveFollowsVersionAndConnectionHeader) {
    struct Case {
        const char* text;
        bool keepAlive;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: Upgrade, Close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        RequestHead head;
        ASSERT_EQ(ParseAll(c.text, head).State, Outcome::Complete) << c.text;
        EXPECT_EQ(head.KeepAlive, c.keepAlive) << c.text;
    }
}

TEST(RequestParserTest, RefusesMalformedAndOversizedHeads) {
    ParserLimits limits;
    const std::string longTarget(limits.MaxRequestLine, 'a');
    const std::string bigHeader = "X-Big: " + std::string(40 * 1024, 'b') + "\r\n";
    struct Case {
        std::string text;
        int status;
    };
    const Case cases[] = {
        {"GET /" + longTarget + " HTTP/1.1\r\nHost: a\r\n\r\n", 414},
        {"GET /" + longTarget, 414},                                   // still arriving
        {"GET / HTTP/1.1\r\nHost: a\r\n" + bigHeader + "\r\n", 431},
        {"GET / HTTP/1.1\r\nHost: a\r\n" + bigHeader, 431},            // still arriving
        {"GET / HTTP/1.1\r\n\r\n", 400},                               // no Host
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"GET /\r\nHost: a\r\n\r\n", 400},
        {"GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"GET / HTTP/1.1 \r\nHost: a\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
        {"GET / FTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"G(T / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nNo colon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nBad Name: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: a\x01z\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: x\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 30000001\r\n\r\n", 413},
    };
    for (const auto& c : cases) {
        RequestHead head;
        auto result = ParseAll(c.text, head, limits);
        EXPECT_EQ(result.State, Outcome::Error) << c.text.substr(0, 60);
        EXPECT_EQ(result.Status, c.status) << c.text.substr(0, 60);
    }
}

TEST(RequestParserTest, AcceptsBodiesWithinTheLimit) {
    RequestHead head;
    ASSERT_EQ(ParseAll("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 30000000\r\n\r\n", head).State, Outcome::Complete);
    EXPECT_EQ(head.ContentLength, 30'000'000u);
    ASSERT_EQ(ParseAll("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", head).State,
              Outcome::Complete);
    EXPECT_TRUE(head.Chunked);
}

TEST(ChunkedSkipperTest, FindsTheEndOfAChunkedBody) {
    const std::string body = "5\r\nhello\r\nA;ext=1\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\nNEXT";
    // Fed at once and one byte at a time, the skipper stops right before the next request.
    ChunkedSkipper whole;
    EXPECT_EQ(whole.Feed(body), body.size() - 4);
    EXPECT_TRUE(whole.Done());
    EXPECT_EQ(whole.Total(), 15u);
    ChunkedSkipper bytewise;
    size_t used = 0;
    for (size_t i = 0; i < body.size() && !bytewise.Done(); ++i) used += bytewise.Feed(body.substr(i, 1));
    EXPECT_EQ(used, body.size() - 4);
    ChunkedSkipper bad;
    bad.Feed("zz\r\n");
    EXPECT_TRUE(bad.Failed());
    ChunkedSkipper missingCrlf;
    missingCrlf.Feed("1\r\nab");
    EXPECT_TRUE(missingCrlf.Failed());
}

}  // namespace
}  // namespace Valdrome::Platform
