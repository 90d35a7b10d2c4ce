/*
 * Stores the matchers of a list and, beside them, one sorted set of intervals for each address
 * family. Both Add overloads feed the two, while AnyMatch reads the intervals alone, so a matcher
 * missing from them would never match.
 */
#include "access/IpMatcherList.hpp"

#include <algorithm>

namespace Valdrome::Middlewares::IpMatchers {

using Platform::IpAddress;
using Platform::UInt128;

void IpMatcherList::Add(std::unique_ptr<const CidrMatcher> matcher) {
    // Must precede the move below, which leaves matcher null.
    SetOf(matcher->Network.BaseAddress.GetFamily()).Add(matcher->FirstValue(), matcher->LastValue());
    matchers_.push_back(std::move(matcher));
}

void IpMatcherList::Add(std::unique_ptr<const RangeMatcher> matcher) {
    // A range whose bounds are of two families covers nothing.
    if (matcher->Start.Family == matcher->End.Family)
        SetOf(matcher->Start.Family).Add(matcher->Start.Value, matcher->End.Value);
    matchers_.push_back(std::move(matcher));
}

bool IpMatcherList::AnyMatch(const IpAddress& address) const {
    return address.IsV4() ? v4_.Contains(address.V4Value()) : v6_.Contains(address.V6Value());
}

void IpMatcherList::IntervalSet::Add(UInt128 first, UInt128 last) {
    const auto at = std::upper_bound(intervals_.begin(), intervals_.end(), first,
                                     [](UInt128 value, const Interval& interval) { return value < interval.First; });
    auto index = static_cast<std::size_t>(at - intervals_.begin());
    intervals_.insert(at, Interval{first, last, last});
    // A new interval can raise the maximum of those sorted after it, so they are updated from the
    // insertion point on. Adding 5-6 to 1-9 gives 5-6 a MaxLast of 9.
    for (; index < intervals_.size(); ++index)
        if (index > 0) intervals_[index].MaxLast = std::max(intervals_[index].Last, intervals_[index - 1].MaxLast);
}

bool IpMatcherList::IntervalSet::Contains(UInt128 value) const {
    const auto after = std::upper_bound(intervals_.begin(), intervals_.end(), value,
                                        [](UInt128 v, const Interval& interval) { return v < interval.First; });
    // With 1-9 and 5-6 stored, 8 lands on 5-6, whose MaxLast of 9 reveals the match.
    return after != intervals_.begin() && value <= std::prev(after)->MaxLast;
}

}  // namespace Valdrome::Middlewares::IpMatchers
