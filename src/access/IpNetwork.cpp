/*
 * Builds an IP network from an address and a prefix length, or from text. Parse splits the text at
 * its last slash, checks both parts and hands them to Of, which bounds the prefix by the address
 * family and clears the bits after it. Refused input gives an empty optional, not an exception.
 */
#include "access/IpNetwork.hpp"

#include <array>
#include <cstdint>

namespace Valdrome::Middlewares::IpMatchers {

using Platform::IpAddress;

std::optional<IpNetwork> IpNetwork::Of(const IpAddress& address, int prefixLength) {
    const int max = MaxPrefixLength(address.GetFamily());
    if (prefixLength < 0 || prefixLength > max) return std::nullopt;
    std::array<uint8_t, 16> bytes = address.Bytes();
    const int length = max / 8;
    for (int i = 0; i < length; ++i) {
        const int kept = prefixLength - i * 8;  // bits of this byte inside the prefix
        if (kept >= 8) continue;
        bytes[i] = kept <= 0 ? 0 : static_cast<uint8_t>(bytes[i] & (0xFF << (8 - kept)));
    }
    if (address.IsV4())
        return IpNetwork{IpAddress::FromV4((uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                                           (uint32_t{bytes[2]} << 8) | bytes[3]),
                         prefixLength};
    return IpNetwork{IpAddress::FromV6(bytes), prefixLength};
}

std::optional<IpNetwork> IpNetwork::Parse(std::string_view text) {
    const auto slash = text.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto address = IpAddress::Parse(text.substr(0, slash));
    if (!address) return std::nullopt;
    const std::string_view digits = text.substr(slash + 1);
    if (digits.empty()) return std::nullopt;
    int prefix = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        prefix = prefix * 10 + (c - '0');
        if (prefix > 128) return std::nullopt;  // stops the overflow of long digit runs
    }
    // A prefix such as 33 on an IPv4 address passes the limit of 128 above and is refused in Of.
    return Of(*address, prefix);
}

}  // namespace Valdrome::Middlewares::IpMatchers
