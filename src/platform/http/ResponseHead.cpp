#include "platform/http/ResponseHead.hpp"

#include <charconv>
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

bool ResponseHeadersValid(const HttpContext& context) {
    for (const auto& [name, value] : context.ResponseHeaders) {
        if (name.empty()) return false;
        for (char c : name)
            if (static_cast<unsigned char>(c) <= 0x20 || c == ':' || c == 0x7F) return false;
        for (char c : value)
            if (c == '\r' || c == '\n' || c == '\0') return false;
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
        if (EqualsIgnoreCase(name, "Content-Length")) hasLength = true;
        if (EqualsIgnoreCase(name, "Connection") || EqualsIgnoreCase(name, "Date")) continue;  // the host's own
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
