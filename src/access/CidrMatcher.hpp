#pragma once
// Matches the addresses of one network (a single address is a network of /32 or /128).
#include "access/IIpMatcher.hpp"
#include "access/IpNetwork.hpp"

namespace Valdrome::Middlewares::IpMatchers {

class CidrMatcher final : public IIpMatcher {
public:
    explicit CidrMatcher(const IpNetwork& network);

    bool IsMatch(const Platform::IpAddress& address) const override;

    const IpNetwork Network;

private:
    // The prefix as a mask over the address value, worked out once.
    Platform::UInt128 mask_;
    Platform::UInt128 base_;
};

}  // namespace Valdrome::Middlewares::IpMatchers
