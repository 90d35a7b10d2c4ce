// The entries of one configured address list turned into matchers.
#include <stdexcept>

#include "access/AuthAndLogMiddleware.hpp"
#include "access/CidrMatcher.hpp"
#include "access/RangeMatcher.hpp"
#include "cache/StringExtension.hpp"

namespace Valdrome::Middlewares {

using namespace IpMatchers;
using Utilities::StringExtension;

namespace {

constexpr const char* InvalidNetwork = "An invalid IP network was specified.";

std::unique_ptr<const IIpMatcher> MakeMatcher(const Text& entry) {
    if (!entry) throw std::invalid_argument(InvalidNetwork);
    const std::string_view text = *entry;
    // "/" is tested first, so an entry holding both is read as a network.
    if (text.find('/') != std::string_view::npos) {
        const auto network = IpNetwork::Parse(text);
        if (!network) throw std::invalid_argument(InvalidNetwork);
        return std::make_unique<CidrMatcher>(*network);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        // Pieces after the second are ignored: a-b-c is the range a-b.
        const std::string_view rest = text.substr(dash + 1);
        return std::make_unique<RangeMatcher>(StringExtension::Trim(text.substr(0, dash)),
                                              StringExtension::Trim(rest.substr(0, rest.find('-'))));
    }
    const auto address = Platform::IpAddress::Parse(StringExtension::Trim(text));
    if (!address) throw std::invalid_argument(InvalidNetwork);
    return std::make_unique<CidrMatcher>(*IpNetwork::Of(*address, IpNetwork::MaxPrefixLength(address->GetFamily())));
}

}  // namespace

IpMatcherList AuthAndLogMiddleware::InitializeIpList(const std::vector<Text>& entries) {
    IpMatcherList matchers;
    matchers.reserve(entries.size());
    for (const auto& entry : entries) matchers.push_back(MakeMatcher(entry));
    return matchers;
}

}  // namespace Valdrome::Middlewares
