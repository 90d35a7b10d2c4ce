/*
 * Tests whether an address lies between two bounds by comparing numbers. The constructor reads
 * each text into a family and a value and puts the pair in ascending order, on which the two
 * comparisons in IsMatch depend.
 */
#include "access/RangeMatcher.hpp"

#include <stdexcept>
#include <utility>

namespace Valdrome::Middlewares::IpMatchers {

using Platform::IpAddress;

namespace {

RangeMatcher::Bound ReadBound(std::string_view text) {
    const auto address = IpAddress::Parse(text);
    if (!address) throw std::invalid_argument("An invalid IP address was specified.");
    if (address->IsV4()) return {IpAddress::Family::V4, RangeMatcher::IpToUint(*address)};
    return {IpAddress::Family::V6, address->V6Value()};
}

}  // namespace

RangeMatcher::RangeMatcher(std::string_view first, std::string_view second)
    : Start(ReadBound(first)), End(ReadBound(second)) {
    // Bounds of different families have no common order and stay as given. IsMatch then refuses
    // every address, since none can belong to both.
    if (Start.Family == End.Family && Start.Value > End.Value) std::swap(Start, End);
}

bool RangeMatcher::IsMatch(const IpAddress& address) const {
    const auto family = address.GetFamily();
    if (family != Start.Family || family != End.Family) return false;
    const Platform::UInt128 value = address.IsV4() ? IpToUint(address) : address.V6Value();
    return Start.Value <= value && value <= End.Value;
}

uint32_t RangeMatcher::IpToUint(const IpAddress& address) { return address.V4Value(); }

}  // namespace Valdrome::Middlewares::IpMatchers
