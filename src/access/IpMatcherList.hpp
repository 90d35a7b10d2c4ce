#pragma once
// The matchers of one configured address list, in the order of its entries.
#include <memory>
#include <vector>

#include "access/IIpMatcher.hpp"

namespace Valdrome::Middlewares::IpMatchers {

using IpMatcherList = std::vector<std::unique_ptr<const IIpMatcher>>;

// Asks the matchers in order and stops at the first that matches.
inline bool AnyMatch(const IpMatcherList& matchers, const Platform::IpAddress& address) {
    for (const auto& matcher : matchers)
        if (matcher->IsMatch(address)) return true;
    return false;
}

}  // namespace Valdrome::Middlewares::IpMatchers
