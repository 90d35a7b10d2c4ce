// g++ 12 takes the empty boost::optional that Beast's content_length() gives for uninitialised
// when it inlines it with sanitizers on; the warning is false.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "platform/http/RequestParser.hpp"

#include <algorithm>
#include <cstring>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "platform/text/AsciiCase.hpp"
#include "platform/text/Blanks.hpp"

namespace Valdrome::Platform {
namespace http = boost::beast::http;

namespace {

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

// The standard methods are known in any letter case and given in upper case.
void NormaliseMethod(std::string& method) {
    static constexpr std::string_view known[] = {"GET", "HEAD", "POST", "PUT", "DELETE",
                                                 "OPTIONS", "TRACE", "PATCH", "CONNECT"};
    for (auto name : known)
        if (EqualsIgnoreCase(method, name)) {
            method = name;
            return;
        }
}

bool HasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        auto comma = list.find(',');
        if (EqualsIgnoreCase(TrimBlanks(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// A well-formed version that is not HTTP/1.0 or HTTP/1.1 ends the request line.
bool UnsupportedVersion(std::string_view data) {
    std::string_view line = data.substr(0, data.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto space = line.rfind(' ');
    if (space == std::string_view::npos) return false;
    std::string_view version = line.substr(space + 1);
    if (version == "HTTP/1.0" || version == "HTTP/1.1") return false;
    return version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' && version[5] >= '0' &&
           version[5] <= '9' && version[7] >= '0' && version[7] <= '9';
}

}  // namespace

RequestParser::Beast::Beast(const ParserLimits& limits, RequestHead& head) : Head(&head) {
    eager(false);  // stop after the head: the answer may go out before the body is read away
    // The request line and the fields have limits of their own, checked before Beast sees the
    // head; this only bounds what Beast scans in one go.
    header_limit(static_cast<uint32_t>(limits.MaxRequestLine + limits.MaxHeaderBytes + 4));
    body_limit(limits.MaxBodyBytes);
}

void RequestParser::Beast::Refuse(int status, error_code& ec) {
    Status = status;
    ec = http::error::bad_value;
}

void RequestParser::Beast::on_request_impl(http::verb, string_view method, string_view target, int version,
                                           error_code&) {
    Head->Method.assign(method.data(), method.size());
    NormaliseMethod(Head->Method);
    Head->Target.assign(target.data(), target.size());
    Head->Minor = version % 10;
    Head->ContentLength = 0;
    Head->Chunked = false;
}

void RequestParser::Beast::on_field_impl(http::field name, string_view nameText, string_view value,
                                         error_code& ec) {
    if (is_header_done()) return;  // a trailer of a chunked body, thrown away with it
    // Beast joins obsolete line folding into one value; it must be refused (RFC 9112 section
    // 5.2). A joined value lies outside the input, or a line end lies between name and value.
    const char* afterName = nameText.data() + nameText.size();
    const auto at = reinterpret_cast<uintptr_t>(value.data());
    if (at < reinterpret_cast<uintptr_t>(afterName) || at > reinterpret_cast<uintptr_t>(InputEnd) ||
        std::memchr(afterName, '\n', static_cast<size_t>(value.data() - afterName)) != nullptr)
        return Refuse(400, ec);

    switch (name) {
        case http::field::content_length: SawLength = true; break;
        case http::field::transfer_encoding: SawEncoding = true; break;
        case http::field::host: ++Hosts; break;
        case http::field::connection:
            CloseToken |= HasToken(View(value), "close");
            KeepAliveToken |= HasToken(View(value), "keep-alive");
            break;
        default: break;
    }
    // The header strings of the last request are reused, capacity and all.
    auto& headers = Head->Headers;
    if (Count < headers.size()) {
        headers[Count].Name.assign(nameText.data(), nameText.size());
        headers[Count].Value.assign(value.data(), value.size());
    } else {
        headers.push_back({std::string(View(nameText)), std::string(View(value))});
    }
    ++Count;
}

void RequestParser::Beast::on_header_impl(error_code& ec) {
    Head->Headers.resize(Count);
    Head->Chunked = chunked();
    // A body whose length two headers give is a request smuggling hazard; an encoding that does
    // not end in chunked leaves the length unknown.
    if (SawEncoding && (SawLength || !Head->Chunked)) return Refuse(400, ec);
    if ((Head->Minor == 1 && Hosts != 1) || Hosts > 1) return Refuse(400, ec);
    Head->ContentLength = content_length().value_or(0);
    Head->KeepAlive = Head->Minor == 1 ? !CloseToken : (KeepAliveToken && !CloseToken);
}

void RequestParser::Reset() {
    beast_.reset();
    blankLines_ = 0;
}

RequestParser::Result RequestParser::Fail(int status) {
    beast_.reset();  // the next Parse starts afresh
    return {Outcome::Error, 0, status};
}

int RequestParser::CheckHead(std::string_view data, size_t& headEnd) {
    // The limits count raw bytes: the request line up to its LF, the field lines from there to
    // the blank line that ends the head.
    headEnd = std::string_view::npos;
    const auto lineEnd = data.find('\n');
    if (lineEnd == std::string_view::npos) return data.size() > limits_.MaxRequestLine ? 414 : 0;
    if (lineEnd > limits_.MaxRequestLine) return 414;
    if (lineEnd == 0 || data[lineEnd - 1] != '\r') return 400;
    const auto blank = data.find("\r\n\r\n", std::max(scanned_, lineEnd - 1));
    if (blank == std::string_view::npos) {
        scanned_ = data.size() < 3 ? 0 : data.size() - 3;  // the search goes on from here when more bytes come
        // While it waits, the CR of the blank line may be here already.
        return data.size() - lineEnd - 1 > limits_.MaxHeaderBytes + 1 ? 431 : 0;
    }
    if (blank + 2 - (lineEnd + 1) > limits_.MaxHeaderBytes) return 431;
    headEnd = blank + 4;
    return 0;
}

int RequestParser::StatusFor(const boost::system::error_code& error, std::string_view data) const {
    if (beast_->Status != 0) return beast_->Status;
    if (error == http::error::header_limit) return 431;
    if (error == http::error::body_limit) return 413;
    if (error == http::error::bad_version && UnsupportedVersion(data)) return 505;
    return 400;
}

RequestParser::Result RequestParser::Parse(std::string_view data, RequestHead& head) {
    if (beast_ && beast_->is_header_done()) Reset();
    size_t skipped = 0;
    if (!beast_) {
        // A few empty lines before a request are tolerated (RFC 9112 section 2.2).
        while (skipped < data.size() && blankLines_ < 8 && (data[skipped] == '\r' || data[skipped] == '\n'))
            ++skipped, ++blankLines_;
        data.remove_prefix(skipped);
        if (data.empty()) return {Outcome::NeedMore, skipped, 0};
        beast_.emplace(limits_, head);
        scanned_ = 0;
    }
    // Beast reads a head that comes in pieces otherwise than one given whole, so it is given
    // the head only once all of it is here: how the network cut the bytes changes no answer.
    size_t headEnd = 0;
    if (int status = CheckHead(data, headEnd)) return Fail(status);
    if (headEnd == std::string_view::npos) return {Outcome::NeedMore, skipped, 0};
    data = data.substr(0, headEnd);
    beast_->Head = &head;
    beast_->InputEnd = data.data() + data.size();
    boost::beast::error_code error;
    const size_t used = beast_->put(boost::asio::buffer(data.data(), data.size()), error);
    if (error == http::error::need_more) return Fail(400);  // a whole head that Beast cannot end
    if (error) return Fail(StatusFor(error, data.substr(used)));
    return {Outcome::Complete, skipped + used, 0};
}

RequestParser::Result RequestParser::SkipBody(std::string_view data) {
    if (!BodyPending()) return {Outcome::Complete, 0, 0};
    beast_->eager(true);  // take every body byte there is in one call
    // Beast takes a chunk's size off the limit before it has read the whole chunk line, and again
    // when it reads the line anew after more bytes: so the limit is set afresh before each call,
    // from the chunks read whole.
    beast_->body_limit(limits_.MaxBodyBytes - std::min(limits_.MaxBodyBytes, beast_->Announced));
    boost::beast::error_code error;
    size_t used = beast_->put(boost::asio::buffer(data.data(), data.size()), error);
    if (error && error != http::error::need_more) return Fail(error == http::error::body_limit ? 413 : 400);
    return {beast_->is_done() ? Outcome::Complete : Outcome::NeedMore, used, 0};
}

}  // namespace Valdrome::Platform
