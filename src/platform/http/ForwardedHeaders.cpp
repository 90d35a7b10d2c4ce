/*
 * Lets a proxy on a loopback address replace the client address and scheme of a request.
 * ApplyForwardedHeaders takes the rightmost entry of each list, and the parsers accept an entry
 * whole or not at all. It must run while ClientAddress still holds the connection's peer, because
 * it overwrites the very field that it tests.
 */
#include "platform/http/ForwardedHeaders.hpp"

#include <charconv>

#include "platform/text/Blanks.hpp"

namespace Valdrome::Platform {
namespace {

// The rightmost element that is not empty: empty list elements are no entries (RFC 9110,
// 5.6.1), so "a," names a. Nothing when the list has none.
std::optional<std::string_view> Rightmost(std::string_view list) {
    // For "a, b, ," the first two rounds find only blanks and cut the list back to "a, b"; the
    // third gives b.
    for (;;) {
        const auto comma = list.rfind(',');
        const auto element = TrimBlanks(comma == std::string_view::npos ? list : list.substr(comma + 1));
        if (!element.empty()) return element;
        if (comma == std::string_view::npos) return std::nullopt;
        list = list.substr(0, comma);
    }
}

// from_chars stops at the first character that is no digit, so end is compared with the end of the
// text: 80x is refused. 0 is accepted, 65536 is not.
std::optional<uint16_t> ParsePort(std::string_view text) {
    unsigned port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

}  // namespace

std::optional<ForwardedEndpoint> ParseForwardedFor(std::string_view entry) {
    entry = TrimBlanks(entry);
    if (entry.empty()) return std::nullopt;
    if (entry.front() == '[') {
        auto close = entry.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // In [::1]:80 the closing bracket is at 4, so the address is the 3 characters from 1 on,
        // and the rest is :80.
        auto address = IpAddress::Parse(entry.substr(1, close - 1));
        if (!address || address->IsV4()) return std::nullopt;
        auto rest = entry.substr(close + 1);
        if (rest.empty()) return ForwardedEndpoint{*address, 0};
        if (rest.front() != ':') return std::nullopt;
        auto port = ParsePort(rest.substr(1));
        if (!port) return std::nullopt;
        return ForwardedEndpoint{*address, *port};
    }
    // The whole entry is tried before a port is looked for, since the colons of a bare IPv6
    // address are part of it.
    if (auto address = IpAddress::Parse(entry)) return ForwardedEndpoint{*address, 0};
    // Only an IPv4 address carries a port without brackets.
    auto colon = entry.rfind(':');
    // The first and the last colon must be the same one, so an entry with two or more is refused.
    if (colon == std::string_view::npos || entry.find(':') != colon) return std::nullopt;
    auto address = IpAddress::Parse(entry.substr(0, colon));
    auto port = ParsePort(entry.substr(colon + 1));
    if (!address || !address->IsV4() || !port) return std::nullopt;
    return ForwardedEndpoint{*address, *port};
}

bool IsValidScheme(std::string_view scheme) {
    if (scheme.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(scheme.front())) return false;
    for (char c : scheme)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

void ApplyForwardedHeaders(HttpContext& context) {
    if (!context.ClientAddress || !context.ClientAddress->Unmapped().IsLoopback()) return;
    const auto forwardedFor = context.Header("X-Forwarded-For");
    const auto forwardedProto = context.Header("X-Forwarded-Proto");
    const auto entry = forwardedFor ? Rightmost(*forwardedFor) : std::nullopt;
    std::optional<ForwardedEndpoint> client;
    if (entry) {
        client = ParseForwardedFor(*entry);
        // This return has to stay ahead of the scheme's assignment, so that a bad address leaves
        // both fields alone. A missing entry is no error, and the scheme is still applied.
        if (!client) return;
    }
    const auto scheme = forwardedProto ? Rightmost(*forwardedProto) : std::nullopt;
    if (scheme && IsValidScheme(*scheme)) context.Scheme = std::string(*scheme);
    if (client) {
        context.ClientAddress = client->Address;
    }
}

}  // namespace Valdrome::Platform
