#pragma once
// An IP network: a base address whose bits after the prefix are all zero.
#include <optional>
#include <string_view>

#include "platform/net/IpAddress.hpp"

namespace Valdrome::Middlewares::IpMatchers {

struct IpNetwork {
    Platform::IpAddress BaseAddress;
    int PrefixLength = 0;  // 0..32 for IPv4, 0..128 for IPv6

    // The network of the address with the bits after the prefix cleared; nothing when the
    // prefix is too long for the family.
    static std::optional<IpNetwork> Of(const Platform::IpAddress& address, int prefixLength);
    // "address/prefix" exactly as written: no blanks, prefix decimal digits only.
    static std::optional<IpNetwork> Parse(std::string_view text);

    static int MaxPrefixLength(Platform::IpAddress::Family family) {
        return family == Platform::IpAddress::Family::V4 ? 32 : 128;
    }
};

}  // namespace Valdrome::Middlewares::IpMatchers
