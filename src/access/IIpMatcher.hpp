#pragma once
// One entry of an address list: does the client address belong to it?
#include "platform/net/IpAddress.hpp"

namespace Valdrome::Middlewares::IpMatchers {

class IIpMatcher {
public:
    virtual ~IIpMatcher() = default;
    // The caller has already turned an IPv4-mapped IPv6 client into its IPv4 address.
    virtual bool IsMatch(const Platform::IpAddress& address) const = 0;
};

}  // namespace Valdrome::Middlewares::IpMatchers
