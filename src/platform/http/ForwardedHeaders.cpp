#include "platform/http/ForwardedHeaders.hpp"

#include <charconv>

#include "platform/http/UrlDecoding.hpp"

namespace Valdrome::Platform {
namespace {

std::string_view Rightmost(std::string_view list) {
    auto comma = list.rfind(',');
    return TrimBlanks(comma == std::string_view::npos ? list : list.substr(comma + 1));
}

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
        auto address = IpAddress::Parse(entry.substr(1, close - 1));
        if (!address || address->IsV4()) return std::nullopt;
        auto rest = entry.substr(close + 1);
        if (rest.empty()) return ForwardedEndpoint{*address, 0};
        if (rest.front() != ':') return std::nullopt;
        auto port = ParsePort(rest.substr(1));
        if (!port) return std::nullopt;
        return ForwardedEndpoint{*address, *port};
    }
    if (auto address = IpAddress::Parse(entry)) return ForwardedEndpoint{*address, 0};
    // Only an IPv4 address carries a port without brackets.
    auto colon = entry.rfind(':');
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
    auto forwardedFor = context.Header("X-Forwarded-For");
    auto forwardedProto = context.Header("X-Forwarded-Proto");
    std::optional<ForwardedEndpoint> client;
    if (forwardedFor) {
        client = ParseForwardedFor(Rightmost(*forwardedFor));
        if (!client) return;
    }
    if (forwardedProto) {
        auto scheme = Rightmost(*forwardedProto);
        if (IsValidScheme(scheme)) context.Scheme = std::string(scheme);
    }
    if (client) {
        context.ClientAddress = client->Address;
        context.ClientPort = client->Port;
    }
}

}  // namespace Valdrome::Platform
