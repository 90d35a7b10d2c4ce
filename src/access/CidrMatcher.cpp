#include "access/CidrMatcher.hpp"

namespace Valdrome::Middlewares::IpMatchers {

using Platform::IpAddress;
using Platform::UInt128;

namespace {

UInt128 ValueOf(const IpAddress& address) { return address.IsV4() ? address.V4Value() : address.V6Value(); }

}  // namespace

CidrMatcher::CidrMatcher(const IpNetwork& network) : Network(network) {
    const int width = IpNetwork::MaxPrefixLength(network.BaseAddress.GetFamily());
    all_ = width == 128 ? ~UInt128{0} : (UInt128{1} << width) - 1;
    // A shift by the full width is undefined, so a /0 gets its empty mask directly.
    mask_ = network.PrefixLength == 0 ? 0 : all_ & ~((UInt128{1} << (width - network.PrefixLength)) - 1);
    base_ = ValueOf(network.BaseAddress) & mask_;
}

bool CidrMatcher::IsMatch(const IpAddress& address) const {
    if (address.GetFamily() != Network.BaseAddress.GetFamily()) return false;
    return (ValueOf(address) & mask_) == base_;
}

}  // namespace Valdrome::Middlewares::IpMatchers
