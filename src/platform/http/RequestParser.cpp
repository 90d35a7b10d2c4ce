// g++ 12 takes the empty boost::optional that Beast's content_length() gives for uninitialised
// when it inlines it with sanitizers on; the warning is false.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "platform/http/RequestParser.hpp"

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

RequestParser::Beast::Beast(const ParserLimits& limits, RequestHead& head) : Head(&head), limits_(limits) {
    eager(false);  // stop after the head: the answer may go out before the body is read away
    // The request line and the fields have limits of their own, checked in the callbacks;
    // this only bounds what Beast scans in one go.
    header_limit(static_cast<uint32_t>(limits.MaxRequestLine + limits.MaxHeaderBytes + 4));
    body_limit(limits.MaxBodyBytes);
}

void RequestParser::Beast::Refuse(int status, error_code& ec) {
    Status = status;
    ec = http::error::bad_value;
}

void RequestParser::Beast::on_request_impl(http::verb, string_view method, string_view target, int version,
                                           error_code& ec) {
    LineRead = true;
    // method SP target SP HTTP/1.x CR, as counted up to the LF
    if (method.size() + target.size() + 11 > limits_.MaxRequestLine) return Refuse(414, ec);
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
    HeaderBytes += nameText.size() + value.size() + 4;  // "name: value" CRLF
    if (HeaderBytes > limits_.MaxHeaderBytes) return Refuse(431, ec);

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

int RequestParser::WaitingStatus(std::string_view pending) const {
    size_t fieldBytes = beast_->HeaderBytes + pending.size();
    if (!beast_->LineRead) {
        // Beast may wait for the whole head before it reads the request line; its limit and its
        // line end are checked here meanwhile.
        auto lineEnd = pending.find('\n');
        if (lineEnd == std::string_view::npos) return pending.size() > limits_.MaxRequestLine ? 414 : 0;
        if (lineEnd > limits_.MaxRequestLine) return 414;
        if (lineEnd == 0 || pending[lineEnd - 1] != '\r') return 400;
        fieldBytes = pending.size() - lineEnd - 1;
    }
    return fieldBytes > limits_.MaxHeaderBytes ? 431 : 0;
}

int RequestParser::StatusFor(const boost::system::error_code& error, std::string_view data) const {
    if (beast_->Status != 0) return beast_->Status;
    if (error == http::error::header_limit) {
        int status = WaitingStatus(data);
        return status ? status : 431;
    }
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
    }
    beast_->Head = &head;
    beast_->InputEnd = data.data() + data.size();
    boost::beast::error_code error;
    size_t used = beast_->put(boost::asio::buffer(data.data(), data.size()), error);
    if (error == http::error::need_more) {
        if (int status = WaitingStatus(data.substr(used))) return Fail(status);
        return {Outcome::NeedMore, skipped + used, 0};
    }
    if (error) return Fail(StatusFor(error, data.substr(used)));
    return {Outcome::Complete, skipped + used, 0};
}

RequestParser::Result RequestParser::SkipBody(std::string_view data) {
    if (!BodyPending()) return {Outcome::Complete, 0, 0};
    beast_->eager(true);  // take every body byte there is in one call
    boost::beast::error_code error;
    size_t used = beast_->put(boost::asio::buffer(data.data(), data.size()), error);
    if (error && error != http::error::need_more) return Fail(error == http::error::body_limit ? 413 : 400);
    return {beast_->is_done() ? Outcome::Complete : Outcome::NeedMore, used, 0};
}

}  // namespace Valdrome::Platform
