#pragma once
// Matches the addresses from one bound to the other, both included, within one family.
#include <cstdint>
#include <string_view>

#include "access/IIpMatcher.hpp"

namespace Valdrome::Middlewares::IpMatchers {

class RangeMatcher final : public IIpMatcher {
public:
    struct Bound {
        Platform::IpAddress::Family Family = Platform::IpAddress::Family::V4;
        Platform::UInt128 Value = 0;  // the 32-bit value for IPv4
    };

    // Each text one address; throws std::invalid_argument("An invalid IP address was specified.")
    // otherwise. Bounds of one family given high to low are swapped.
    RangeMatcher(std::string_view first, std::string_view second);

    bool IsMatch(const Platform::IpAddress& address) const override;

    // a.b.c.d as a×2^24 + b×2^16 + c×2^8 + d.
    static uint32_t IpToUint(const Platform::IpAddress& address);

    Bound Start;
    Bound End;
};

}  // namespace Valdrome::Middlewares::IpMatchers
