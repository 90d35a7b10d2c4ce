#pragma once
// The matchers of one configured address list, in the order of its entries, with an index of
// the address intervals they cover, so that asking the whole list costs a binary search instead
// of one call per entry.
#include <memory>
#include <utility>
#include <vector>

#include "access/CidrMatcher.hpp"
#include "access/RangeMatcher.hpp"

namespace Valdrome::Middlewares::IpMatchers {

class IpMatcherList {
public:
    using Entry = std::unique_ptr<const IIpMatcher>;

    void Add(std::unique_ptr<const CidrMatcher> matcher);
    void Add(std::unique_ptr<const RangeMatcher> matcher);
    void Reserve(std::size_t count) { matchers_.reserve(count); }

    // Whether any matcher of the list matches the address; the same answer as asking each in turn.
    bool AnyMatch(const Platform::IpAddress& address) const;

    bool empty() const { return matchers_.empty(); }
    std::size_t size() const { return matchers_.size(); }
    const Entry& operator[](std::size_t index) const { return matchers_[index]; }
    auto begin() const { return matchers_.begin(); }
    auto end() const { return matchers_.end(); }

private:
    // Address values from First to Last, both included.
    struct Interval {
        Platform::UInt128 First;
        Platform::UInt128 Last;
        Platform::UInt128 MaxLast;  // the highest Last of this and every interval sorted before it
    };

    // Sorted by First; a value lies in the set when the intervals that start at or below it
    // reach it, which MaxLast tells without looking at each.
    class IntervalSet {
    public:
        void Add(Platform::UInt128 first, Platform::UInt128 last);
        bool Contains(Platform::UInt128 value) const;

    private:
        std::vector<Interval> intervals_;
    };

    IntervalSet& SetOf(Platform::IpAddress::Family family) {
        return family == Platform::IpAddress::Family::V4 ? v4_ : v6_;
    }

    std::vector<Entry> matchers_;
    IntervalSet v4_;
    IntervalSet v6_;
};

}  // namespace Valdrome::Middlewares::IpMatchers
