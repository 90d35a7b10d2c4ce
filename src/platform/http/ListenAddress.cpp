/*
 * Turns the listen setting into a URL and a URL into the numeric endpoints to bind. Parsing
 * narrows one view step by step: scheme, trailing slash, port, then host; whatever does not fit
 * throws.
 */
#include "platform/http/ListenAddress.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "platform/net/IpAddress.hpp"

namespace Valdrome::Platform {

std::string BuildListenUrl(bool localhostOnly, uint16_t port) {
    return std::string("http://") + (localhostOnly ? "localhost" : "*") + ":" + std::to_string(port);
}

std::vector<ListenEndpoint> ResolveListenUrl(const std::string& url) {
    std::string_view text(url);
    constexpr std::string_view scheme = "http://";
    auto fail = [&]() -> std::vector<ListenEndpoint> { throw std::invalid_argument("Invalid listen address: " + url); };
    if (text.substr(0, scheme.size()) != scheme) return fail();
    text.remove_prefix(scheme.size());
    // Only one slash is dropped; a second would stay in the port text and fail there.
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    // The last colon is the one before the port, since an IPv6 host has its own: "[::1]:80" splits
    // into "[::1]" and "80".
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail();
    std::string_view host = text.substr(0, colon), portText = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first non-digit, so the end check refuses "80x". Port 0 passes.
    if (ec != std::errc() || end != portText.data() + portText.size() || portText.empty() || port > 65535)
        return fail();
    auto p = static_cast<uint16_t>(port);
    if (host == "localhost") return {{"127.0.0.1", p, false, false}, {"::1", p, false, true}};
    if (host == "*" || host == "+") return {{"::", p, true, false}};
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto address = IpAddress::Parse(host);
    if (!address) return fail();
    return {{address->ToString(), p, false, false}};
}

}  // namespace Valdrome::Platform
