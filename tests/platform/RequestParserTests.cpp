/*
 * Drives RequestParser with whole texts and with single bytes, and expects the same outcome either
 * way. Parse fills a RequestHead and reports how many bytes it consumed; the caller drops those
 * and offers the rest again with whatever arrives next. When a head is complete, SkipBody reads
 * its body away by the same rule, using the framing the parser remembers from that head. One
 * parser therefore serves one connection, and its calls must follow the order of the bytes.
 */
#include <gtest/gtest.h>

#include "platform/http/RequestParser.hpp"

namespace Valdrome::Platform {
namespace {

using Outcome = RequestParser::Outcome;

// A fresh parser for each call, so nothing carries over between cases, even where the head is
// reused.
RequestParser::Result ParseAll(std::string_view text, RequestHead& head, ParserLimits limits = {}) {
    RequestParser parser(limits);
    return parser.Parse(text, head);
}

// Feeds text one byte at a time as a connection would: what was consumed goes, the rest waits
// for the next byte. Gives the last outcome and the bytes left unconsumed.
std::pair<RequestParser::Result, std::string> ParseBytewise(RequestParser& parser, std::string_view text,
                                                           RequestHead& head) {
    std::string pending;
    RequestParser::Result result;
    for (char c : text) {
        pending.push_back(c);
        result = parser.Parse(pending, head);
        // Stops at the first Complete or Error, so the bytes of text after that point are never
        // fed and do not show up in the remainder.
        if (result.State != Outcome::NeedMore) return {result, pending.substr(result.Consumed)};
        // The parser may consume part of an unfinished head, so only the unconsumed bytes are
        // offered again.
        pending.erase(0, result.Consumed);
    }
    return {result, pending};
}

// Header fields keep their order and spelling, and a repeated name gives an entry of its own
// instead of being merged with the first.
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
    // The empty line in front of the request must be skipped rather than read as a broken request
    // line.
    const std::string text = "\r\nGET /a?b HTTP/1.1\r\nHost: a\r\nX-Two: 1\r\n\r\nGET /next HTTP/1.1\r\n";
    RequestParser parser;
    RequestHead head;
    const size_t headEnd = text.find("GET /next");
    // Leaves out the last line feed of the head, so one byte is missing and the parser has to keep
    // waiting.
    auto [early, left] = ParseBytewise(parser, std::string_view(text).substr(0, headEnd - 1), head);
    EXPECT_EQ(early.State, Outcome::NeedMore);
    EXPECT_TRUE(parser.InHead());
    RequestParser whole;
    auto [result, rest] = ParseBytewise(whole, text, head);
    ASSERT_EQ(result.State, Outcome::Complete);
    EXPECT_EQ(rest, "");  // the head ended with the last byte fed; nothing of the next was taken
    EXPECT_EQ(head.Target, "/a?b");
    ASSERT_EQ(head.Headers.size(), 2u);
    EXPECT_EQ(head.Headers[1].Name, "X-Two");
    EXPECT_EQ(head.Headers[1].Value, "1");
    EXPECT_FALSE(whole.InHead());
    // A GET with neither a length nor a transfer coding has no body, so the next request may
    // follow at once.
    EXPECT_FALSE(whole.BodyPending());
}

// Parser and head are both used again, as on a connection that stays open. The POST announces no
// body, so no SkipBody is needed in between. The second request is HTTP/1.0 and so is accepted
// without a Host field.
TEST(RequestParserTest, ReusesTheHeadForTheNextRequest) {
    RequestParser parser;
    RequestHead head;
    const std::string first = "POST /one HTTP/1.1\r\nHost: a\r\nA: 1\r\nB: 2\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(parser.Parse(first, head).State, Outcome::Complete);
    EXPECT_FALSE(head.KeepAlive);
    const std::string second = "GET /two HTTP/1.0\r\n\r\n";
    ASSERT_EQ(parser.Parse(second, head).State, Outcome::Complete);
    EXPECT_EQ(head.Method, "GET");
    EXPECT_EQ(head.Target, "/two");
    EXPECT_EQ(head.Minor, 0);
    EXPECT_TRUE(head.Headers.empty());  // nothing of the first request is left behind
}

// A standard method is handed on in capitals, so code behind the parser can compare it exactly. An
// unknown one is accepted and passed through.
TEST(RequestParserTest, KnowsStandardMethodsInAnyCase) {
    RequestHead head;
    ASSERT_EQ(ParseAll("get / HTTP/1.1\r\nHost: a\r\n\r\n", head).State, Outcome::Complete);
    EXPECT_EQ(head.Method, "GET");
    ASSERT_EQ(ParseAll("BREW / HTTP/1.1\r\nHost: a\r\n\r\n", head).State, Outcome::Complete);
    EXPECT_EQ(head.Method, "BREW");
}

// HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 closes it unless told to keep
// it. The header is a list of words compared without regard to case, so "Upgrade, Close" closes.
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
    // As long as the whole request line may be, so that any method or slash in front of it already
    // breaks the limit.
    const std::string longTarget(limits.MaxRequestLine, 'a');
    const std::string bigHeader = "X-Big: " + std::string(40 * 1024, 'b') + "\r\n";
    struct Case {
        std::string text;
        int status;
    };
    // The size limits already apply while the bytes are arriving, so the two unfinished texts are
    // refused without waiting for their end. The declared length of 30000001 is one above the
    // largest that AcceptsBodiesWithinTheLimit lets through.
    const Case cases[] = {
        {"GET /" + longTarget + " HTTP/1.1\r\nHost: a\r\n\r\n", 414},
        {"GET /" + longTarget, 414},                                   // still arriving
        {"G(T /" + longTarget + " HTTP/1.1\r\nHost: a\r\n\r\n", 414},  // the limit before the syntax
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
        {"GET / HTTP/1.1\r\nHost: a\r\nX: one\r\n\ttwo\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nX:\r\n two\r\n\r\n", 400},
        {"GET / HTTP/1.1\nHost: a\n\n", 400},                       // bare LF line ends
        {"GET / HTTP/1.2\r\nHost: a\r\n\r\n", 505},
        {"GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\n", 400},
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
        // Arriving a byte at a time changes nothing.
        RequestParser parser(limits);
        // The head still holds what the first parse left in it, so this also shows that the result
        // does not depend on a clean one.
        auto [bytewise, left] = ParseBytewise(parser, c.text, head);
        EXPECT_EQ(bytewise.State, Outcome::Error) << c.text.substr(0, 60);
        EXPECT_EQ(bytewise.Status, c.status) << c.text.substr(0, 60);
    }
}

// Syntax waits for the end of the head, unlike the size limits. The second text closes with a bare
// line feed before its empty line, and that is no head end, which takes two CRLF pairs in a row.
TEST(RequestParserTest, AHeadIsJudgedOnlyOnceItHasEnded) {
    // Whole or a byte at a time, a head whose end has not come is waited for, whatever it holds.
    for (const char* text : {"GET /a HTTP/1.1\r\nBad Name: x\r\n", "GET /a HTTP/1.1\r\nT /x HTTP/1.0\r\nC: \n\r\n"}) {
        RequestHead head;
        EXPECT_EQ(ParseAll(text, head).State, Outcome::NeedMore) << text;
        RequestParser parser;
        EXPECT_EQ(ParseBytewise(parser, text, head).first.State, Outcome::NeedMore) << text;
        EXPECT_TRUE(parser.InHead());
    }
}

TEST(RequestParserTest, TheHeaderLimitCountsTheFieldLinesAsSent) {
    const ParserLimits limits{.MaxRequestLine = 64, .MaxHeaderBytes = 32};
    const std::string line = "GET / HTTP/1.1\r\n";
    // One size exactly at the limit of 32 bytes and one just above it. Neither the request line
    // nor the empty line that ends the head is counted.
    for (size_t fields : {32u, 33u}) {
        // "Host: a" CRLF, then one field line that fills the rest, with no blank after its colon.
        const std::string pad(fields - 9 - 4, 'p');
        const std::string text = line + "Host: a\r\nX:" + pad + "\r\n\r\n";
        RequestHead head;
        auto whole = ParseAll(text, head, limits);
        RequestParser parser(limits);
        auto bytewise = ParseBytewise(parser, text, head).first;
        for (const auto& result : {whole, bytewise}) {
            EXPECT_EQ(result.State, fields <= 32 ? Outcome::Complete : Outcome::Error) << fields;
            if (fields > 32) {
                EXPECT_EQ(result.Status, 431);
            }
        }
    }
}

TEST(RequestParserTest, AcceptsBodiesWithinTheLimit) {
    RequestHead head;
    // Exactly the largest length allowed by default; the limit itself is still inside.
    ASSERT_EQ(ParseAll("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 30000000\r\n\r\n", head).State, Outcome::Complete);
    EXPECT_EQ(head.ContentLength, 30'000'000u);
    // Other codings are accepted as long as chunked comes last, since that is what marks the end
    // of the body.
    ASSERT_EQ(ParseAll("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", head).State,
              Outcome::Complete);
    EXPECT_TRUE(head.Chunked);
}

// Reads a body away after its head, fed at once or a byte at a time; gives the outcome and
// what is left after it.
std::pair<RequestParser::Outcome, std::string> SkipWholeBody(const std::string& request, bool bytewise) {
    RequestParser parser;
    RequestHead head;
    auto result = parser.Parse(request, head);
    // A head that is refused or unfinished leaves no body to skip.
    if (result.State != Outcome::Complete) return {result.State, ""};
    std::string pending;
    std::string_view rest = std::string_view(request).substr(result.Consumed);
    while (!rest.empty()) {
        size_t take = bytewise ? 1 : rest.size();
        pending.append(rest.substr(0, take));
        rest.remove_prefix(take);
        // The parser sees only what is pending, and what it consumed is dropped before more is
        // added, as on a connection.
        auto step = parser.SkipBody(pending);
        pending.erase(0, step.Consumed);
        // What is left over is the unconsumed part of pending followed by the bytes never fed, so
        // both ways of feeding give the same remainder.
        if (step.State != Outcome::NeedMore) return {step.State, pending.append(rest)};
    }
    // The text ran out before the body did.
    return {Outcome::NeedMore, pending};
}

TEST(RequestParserTest, ReadsBodiesAwayUpToTheNextRequest) {
    const std::string head = "POST / HTTP/1.1\r\nHost: a\r\n";
    struct Case {
        std::string text;
        Outcome state;
        std::string left;
    };
    // Chunk sizes are hexadecimal: "A" announces the ten digits that follow, and its extension is
    // ignored. In the fourth case the size 1 covers only "a", so the "b" stands where the line end
    // has to be. The trailer after the last chunk is read away with the body.
    const Case cases[] = {
        {head + "Content-Length: 5\r\n\r\nhelloNEXT", Outcome::Complete, "NEXT"},
        {head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA;ext=1\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\nNEXT",
         Outcome::Complete, "NEXT"},
        {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Outcome::Error, ""},
        {head + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", Outcome::Error, ""},
        {head + "Transfer-Encoding: chunked\r\n\r\n1C9C381\r\n", Outcome::Error, ""},  // 30,000,001 bytes
        {head + "Content-Length: 5\r\n\r\nhel", Outcome::NeedMore, ""},
    };
    for (const auto& c : cases)
        for (bool bytewise : {false, true}) {
            auto [state, left] = SkipWholeBody(c.text, bytewise);
            EXPECT_EQ(state, c.state) << c.text << (bytewise ? " bytewise" : "");
            // The remainder means something only after a complete body, where the next request
            // begins.
            if (state == Outcome::Complete) {
                EXPECT_EQ(left, c.left) << c.text;
            }
        }
}

// Each chunk of 5 bytes fits the limit of 8 alone, but 5 + 5 = 10 does not, so the sizes must be
// added up. The head itself passes, because a chunked request does not say its length beforehand.
TEST(RequestParserTest, AChunkedBodyBeyondTheLimitIsRefusedWith413) {
    RequestParser parser(ParserLimits{.MaxBodyBytes = 8});
    RequestHead head;
    const std::string text = "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n5\r\nworld\r\n";
    auto result = parser.Parse(text, head);
    ASSERT_EQ(result.State, Outcome::Complete);
    auto body = parser.SkipBody(std::string_view(text).substr(result.Consumed));
    EXPECT_EQ(body.State, Outcome::Error);
    EXPECT_EQ(body.Status, 413);
}

TEST(RequestParserTest, AChunkLineReadAnewIsCountedAgainstTheLimitOnce) {
    // The quoted extension has not ended at the line's end, so Beast reads the line anew with
    // every byte that comes; the 32-byte chunk must count once against the 100 bytes allowed.
    const std::string head = "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The size 20 is hexadecimal for 32. Counted anew at each reading, it would reach 4 * 32 = 128
    // and break the limit of 100 at the fourth, while 40 more bytes follow the line.
    const std::string body = "20;a=\"b\r\n" + std::string(40, 'c');
    for (bool bytewise : {false, true}) {
        RequestParser parser(ParserLimits{.MaxBodyBytes = 100});
        RequestHead parsed;
        ASSERT_EQ(parser.Parse(head, parsed).State, Outcome::Complete);
        std::string pending;
        RequestParser::Result step;
        for (size_t at = 0; at < body.size();) {
            // Either one byte at a time or the whole text in a single round, after which the loop
            // ends.
            const size_t take = bytewise ? 1 : body.size();
            pending.append(body, at, take);
            at += take;
            step = parser.SkipBody(pending);
            if (step.State == Outcome::Error) break;
            pending.erase(0, step.Consumed);
        }
        // The quotation mark is never closed, so the chunk line never ends and waiting for more is
        // the right outcome. The status printed would show 413 if the chunk had been counted more
        // than once.
        EXPECT_EQ(step.State, Outcome::NeedMore) << (bytewise ? "bytewise" : "whole") << ", status " << step.Status;
    }
}

}  // namespace
}  // namespace Valdrome::Platform
