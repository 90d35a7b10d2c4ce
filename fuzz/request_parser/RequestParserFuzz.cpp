// The request parser on any byte stream, read as a connection reads it: heads, bodies read
// away, pipelined requests, until an error ends the stream. The stream fed whole and the same
// stream fed in random pieces (each piece added to what is still unread) must give the same
// requests, the same errors and the same state at the end: what the client sees may not depend
// on how the network cut its bytes. Each head's target is read as the connection reads it: a
// path that begins with "/" and has no dot segments left, decoded from it, and the query as sent.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/RequestParser.hpp"
#include "platform/http/RequestTarget.hpp"
#include "platform/http/UrlDecoding.hpp"

using namespace Valdrome::Platform;

namespace {

bool HasDotSegment(std::string_view path) {
    for (size_t at = 0; (at = path.find("/.", at)) != std::string_view::npos; ++at) {
        const auto rest = path.substr(at + 2);
        if (rest.empty() || rest.front() == '/' || (rest.front() == '.' && (rest.size() == 1 || rest[1] == '/')))
            return true;
    }
    return false;
}

// The target as the connection reads it, checked on the way; its text joins the head's.
std::string ReadTarget(std::string_view raw) {
    const auto target = ParseRequestTarget(raw);
    if (!target) {
        // Refused: neither origin-form nor a scheme with "://".
        if (!raw.empty() && (raw.front() == '/' || raw.find("://") != std::string_view::npos)) std::abort();
        return " refused";
    }
    if (target->RawPath.empty() || target->RawPath.front() != '/' || HasDotSegment(target->RawPath)) std::abort();
    if (target->Path != PercentDecode(target->RawPath, true)) std::abort();
    if (raw.front() == '/') {  // origin-form: the query is all after the first "?"
        const auto question = raw.find('?');
        if (target->HasQuery != (question != std::string_view::npos)) std::abort();
        if (target->HasQuery && target->Query != raw.substr(question + 1)) std::abort();
    }
    return " path " + target->RawPath + " query " + std::string(target->Query);
}

// Everything of a complete head that the host uses, and the errors, as one text per event.
std::string Describe(const RequestHead& head) {
    std::string text = "head " + head.Method + " " + head.Target + ReadTarget(head.Target) + " 1." + std::to_string(head.Minor);
    for (const auto& header : head.Headers) text += "|" + header.Name + ":" + header.Value;
    text += head.Chunked ? " chunked" : " length=" + std::to_string(head.ContentLength);
    text += head.KeepAlive ? " keep" : " close";
    return text;
}

class Reader {
public:
    explicit Reader(ParserLimits limits) : parser_(limits) {}

    void Add(std::string_view piece) {
        if (ended_) return;
        pending_.append(piece);
        Pump();
    }
    std::vector<std::string> Finish() {
        if (!ended_) events_.push_back(parser_.BodyPending() ? "in body" : parser_.InHead() ? "in head" : "idle");
        return std::move(events_);
    }

private:
    void Pump() {
        for (;;) {
            std::string_view data(pending_);
            if (parser_.BodyPending()) {
                const auto result = parser_.SkipBody(data);
                if (result.State == RequestParser::Outcome::Error) return End("body error " + std::to_string(result.Status));
                pending_.erase(0, result.Consumed);
                if (result.State == RequestParser::Outcome::NeedMore) return;
                events_.push_back("body end");
                continue;
            }
            if (data.empty()) return;
            const auto result = parser_.Parse(data, head_);
            if (result.State == RequestParser::Outcome::Error) return End("error " + std::to_string(result.Status));
            pending_.erase(0, result.Consumed);
            if (result.State == RequestParser::Outcome::NeedMore) return;
            events_.push_back(Describe(head_));
        }
    }
    void End(std::string event) {
        events_.push_back(std::move(event));
        ended_ = true;
    }

    RequestParser parser_;
    RequestHead head_;
    std::string pending_;
    std::vector<std::string> events_;
    bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the limits (small ones reach every limit with short inputs), the
    // second seeds the cuts.
    ParserLimits limits;
    if (data[0] & 1) limits = {64, 256, 1000};
    uint32_t seed = data[1] * 2654435761u + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

    Reader whole(limits);
    whole.Add(stream);
    Reader pieces(limits);
    for (size_t at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = 1 + (seed >> 16) % (data[0] & 2 ? 7 : 97);
        pieces.Add(stream.substr(at, length));
        at += length;
    }
    if (whole.Finish() != pieces.Finish()) std::abort();
    return 0;
}
