#include "platform/http/ResponseHead.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/text/AsciiCase.hpp"
#include "platform/text/HttpDate.hpp"

namespace Valdrome::Platform {

std::string_view ReasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "";
    }
}

bool StatusHasNoBody(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

std::string_view CurrentHttpDate() {
    thread_local std::time_t cachedSecond = 0;
    thread_local std::string text;
    std::time_t now = std::time(nullptr);
    if (now != cachedSecond || text.empty()) {
        text = HttpDate::Format(now);
        cachedSecond = now;
    }
    return text;
}

namespace {

bool NameByteValid(unsigned char c) { return c > 0x20 && c != ':' && c != 0x7F; }

// Whether any of the eight bytes is below 0x0E, where CR, LF and NUL are: a value almost never
// has one, so most of it is looked at eight bytes at a time.
bool AnyBelowFourteen(const char* eight) {
    std::uint64_t word;
    std::memcpy(&word, eight, sizeof word);
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t High = 0x8080808080808080ULL;
    return ((word - 0x0E * Ones) & ~word & High) != 0;
}

bool ValueValid(std::string_view value) {
    size_t i = 0;
    for (; i + 8 <= value.size(); i += 8)
        if (AnyBelowFourteen(value.data() + i)) break;
    for (; i < value.size(); ++i)
        if (value[i] == '\r' || value[i] == '\n' || value[i] == '\0') return false;
    return true;
}

// The header names that the host writes itself, or that decide what it writes.
enum class Special { None, ContentLength, HostOwned };

Special Classify(std::string_view name) {
    switch (name.size()) {
        case 4: return EqualsIgnoreCase(name, "Date") ? Special::HostOwned : Special::None;
        case 10: return EqualsIgnoreCase(name, "Connection") ? Special::HostOwned : Special::None;
        case 14: return EqualsIgnoreCase(name, "Content-Length") ? Special::ContentLength : Special::None;
        default: return Special::None;
    }
}

}  // namespace

bool ResponseHeadersValid(const HttpContext& context) {
    for (const auto& [name, value] : context.ResponseHeaders) {
        if (name.empty()) return false;
        for (char c : name)
            if (!NameByteValid(static_cast<unsigned char>(c))) return false;
        if (!ValueValid(value)) return false;
    }
    return true;
}

void WriteResponseHead(std::string& out, const HttpContext& context, uint64_t bodyLength, bool keepAlive,
                       bool http10) {
    char number[24];
    out.append("HTTP/1.1 ");
    auto [end, ec] = std::to_chars(number, number + sizeof number, context.Status);
    out.append(number, end);
    out.push_back(' ');
    out.append(ReasonPhrase(context.Status));
    out.append("\r\n");
    bool hasLength = false;
    for (const auto& [name, value] : context.ResponseHeaders) {
        const Special special = Classify(name);
        if (special == Special::HostOwned) continue;
        hasLength |= special == Special::ContentLength;
        out.append(name).append(": ").append(value).append("\r\n");
    }
    out.append("Date: ").append(CurrentHttpDate()).append("\r\n");
    if (!hasLength && !StatusHasNoBody(context.Status)) {
        auto [lengthEnd, lengthEc] = std::to_chars(number, number + sizeof number, bodyLength);
        out.append("Content-Length: ").append(number, lengthEnd).append("\r\n");
    }
    if (!keepAlive) out.append("Connection: close\r\n");
    else if (http10) out.append("Connection: keep-alive\r\n");
    out.append("\r\n");
}

}  // namespace Valdrome::Platform
