#include "platform/http/RequestParser.hpp"

#include <charconv>

#include "platform/http/UrlDecoding.hpp"

namespace Valdrome::Platform {
namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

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

}  // namespace

RequestParser::Result RequestParser::Parse(std::string_view data, RequestHead& head) {
    // A few empty lines before a request are tolerated (RFC 9112 section 2.2).
    size_t skip = 0;
    while (skip < data.size() && (data[skip] == '\r' || data[skip] == '\n') && skip < 8) ++skip;
    std::string_view text = data.substr(skip);

    size_t from = scanned_ > 3 ? scanned_ - 3 : 0;
    size_t end = text.find("\n\r\n", from);
    size_t bare = text.find("\n\n", from);
    size_t headEnd = std::string_view::npos, bodyStart = 0;
    if (end != std::string_view::npos && (bare == std::string_view::npos || end < bare))
        headEnd = end + 1, bodyStart = end + 3;
    else if (bare != std::string_view::npos)
        headEnd = bare + 1, bodyStart = bare + 2;

    if (headEnd == std::string_view::npos) {
        scanned_ = text.size();
        auto lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) {
            if (text.size() > limits_.MaxRequestLine) return Fail(414);
        } else if (lineEnd > limits_.MaxRequestLine) {
            return Fail(414);
        } else if (text.size() - lineEnd - 1 > limits_.MaxHeaderBytes) {
            return Fail(431);
        }
        return {};
    }
    scanned_ = 0;
    return ParseHead(text.substr(0, headEnd), skip + bodyStart, head);
}

RequestParser::Result RequestParser::ParseHead(std::string_view text, size_t consumed, RequestHead& head) {
    auto lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineEnd > limits_.MaxRequestLine) return Fail(414);
    if (text.size() - lineEnd - 1 > limits_.MaxHeaderBytes) return Fail(431);

    // Request line: method SP target SP HTTP/1.x
    auto sp1 = line.find(' ');
    if (sp1 == std::string_view::npos || sp1 == 0) return Fail(400);
    auto sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp2 == sp1 + 1) return Fail(400);
    std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    for (char c : method)
        if (!IsTokenChar(static_cast<unsigned char>(c))) return Fail(400);
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return Fail(400);
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
        version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9')
        return Fail(400);
    if (version[5] != '1' || (version[7] != '0' && version[7] != '1')) return Fail(505);

    head.Method.assign(method);
    NormaliseMethod(head.Method);
    head.Target.assign(target);
    head.Minor = version[7] - '0';
    size_t count = 0;  // the header strings of the last request are reused, capacity and all
    head.ContentLength = 0;
    head.Chunked = false;
    head.ExpectContinue = false;

    bool sawLength = false, sawEncoding = false, closeToken = false, keepAliveToken = false;
    int hosts = 0;
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view field = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!field.empty() && field.back() == '\r') field.remove_suffix(1);
        if (field.empty()) continue;
        if (field.front() == ' ' || field.front() == '\t') return Fail(400);  // obsolete line folding
        auto colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0) return Fail(400);
        std::string_view name = field.substr(0, colon), value = TrimBlanks(field.substr(colon + 1));
        for (char c : name)
            if (!IsTokenChar(static_cast<unsigned char>(c))) return Fail(400);
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return Fail(400);

        if (EqualsIgnoreCase(name, "Content-Length")) {
            uint64_t length = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (ec != std::errc() || end != value.data() + value.size() || value.empty()) return Fail(400);
            if (sawLength && length != head.ContentLength) return Fail(400);
            sawLength = true;
            head.ContentLength = length;
        } else if (EqualsIgnoreCase(name, "Transfer-Encoding")) {
            sawEncoding = true;
            auto last = value.rfind(',');
            head.Chunked = EqualsIgnoreCase(TrimBlanks(last == std::string_view::npos ? value : value.substr(last + 1)), "chunked");
        } else if (EqualsIgnoreCase(name, "Connection")) {
            closeToken |= HasToken(value, "close");
            keepAliveToken |= HasToken(value, "keep-alive");
        } else if (EqualsIgnoreCase(name, "Host")) {
            ++hosts;
        } else if (EqualsIgnoreCase(name, "Expect")) {
            head.ExpectContinue = EqualsIgnoreCase(value, "100-continue");
        }
        if (count < head.Headers.size()) {
            head.Headers[count].Name.assign(name);
            head.Headers[count].Value.assign(value);
        } else {
            head.Headers.push_back({std::string(name), std::string(value)});
        }
        ++count;
    }
    head.Headers.resize(count);
    // A body whose length two headers give is a request smuggling hazard; an encoding that does
    // not end in chunked leaves the length unknown.
    if (sawEncoding && (sawLength || !head.Chunked)) return Fail(400);
    if (head.Minor == 1 && hosts != 1) return Fail(400);
    if (hosts > 1) return Fail(400);
    if (head.ContentLength > limits_.MaxBodyBytes) return Fail(413);
    head.KeepAlive = head.Minor == 1 ? !closeToken : (keepAliveToken && !closeToken);
    return {Outcome::Complete, consumed, 0};
}

size_t ChunkedSkipper::Feed(std::string_view data) {
    size_t i = 0;
    while (i < data.size() && state_ != State::Done && state_ != State::Error) {
        char c = data[i];
        switch (state_) {
            case State::Size: {
                int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                         : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (v >= 0) {
                    if (++digits_ > 15) state_ = State::Error;
                    size_ = size_ * 16 + static_cast<uint64_t>(v);
                } else if (digits_ == 0) {
                    state_ = State::Error;
                } else if (c == '\r') {
                    state_ = State::SizeLf;
                } else if (c == ';' || c == ' ' || c == '\t') {
                    state_ = State::SizeExtension;
                } else {
                    state_ = State::Error;
                }
                ++i;
                break;
            }
            case State::SizeExtension:
                if (c == '\r') state_ = State::SizeLf;
                ++i;
                break;
            case State::SizeLf:
                if (c != '\n') {
                    state_ = State::Error;
                    break;
                }
                ++i;
                total_ += size_;
                state_ = size_ == 0 ? State::Trailer : State::Data;
                break;
            case State::Data: {
                size_t take = static_cast<size_t>(std::min<uint64_t>(size_, data.size() - i));
                size_ -= take;
                i += take;
                if (size_ == 0) state_ = State::DataCr;
                break;
            }
            case State::DataCr:
                state_ = c == '\r' ? State::DataLf : State::Error;
                ++i;
                break;
            case State::DataLf:
                state_ = c == '\n' ? State::Size : State::Error;
                digits_ = 0;
                size_ = 0;
                ++i;
                break;
            case State::Trailer:  // at the start of a trailer line: CRLF ends the body
                state_ = c == '\r' ? State::TrailerLf : State::TrailerLine;
                ++i;
                break;
            case State::TrailerLf:
                state_ = c == '\n' ? State::Done : State::Error;
                ++i;
                break;
            case State::TrailerLine:
                if (c == '\n') state_ = State::Trailer;
                ++i;
                break;
            default:
                break;
        }
    }
    return i;
}

}  // namespace Valdrome::Platform
