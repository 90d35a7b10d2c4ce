#pragma once
// Matches the addresses of one network (a single address is a network of /32 or /128).
#include "access/IIpMatcher.hpp"
#include "access/IpNetwork.hpp"

namespace Valdrome::Middlewares::IpMatchers {

class CidrMatcher final : public IIpMatcher {
public:
    explicit CidrMatcher(const IpNetwork& network);

    bool IsMatch(const Platform::IpAddress& address) const override;

    // The lowest and the highest address value of the network (32-bit values for IPv4).
    Platform::UInt128 FirstValue() const { return base_; }
    Platform::UInt128 LastValue() const { return base_ | (all_ & ~mask_); }

    const IpNetwork Network;

private:
    // The prefix as a mask over the address value, worked out once.
    Platform::UInt128 all_;
    Platform::UInt128 mask_;
    Platform::UInt128 base_;
};

}  // namespace Valdrome::Middlewares::IpMatchers
