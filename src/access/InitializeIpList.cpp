// The entries of one configured address list turned into matchers.
#include <stdexcept>

#include "access/AuthAndLogMiddleware.hpp"
#include "access/CidrMatcher.hpp"
#include "access/RangeMatcher.hpp"
#include "platform/text/UnicodeWhiteSpace.hpp"

namespace Valdrome::Middlewares {

using namespace IpMatchers;
using Platform::TrimUnicodeWhiteSpace;

namespace {

constexpr const char* InvalidNetwork = "An invalid IP network was specified.";

void AddMatcher(IpMatcherList& list, const Text& entry) {
    if (!entry) throw std::invalid_argument(InvalidNetwork);
    const std::string_view text = *entry;
    // "/" is tested first, so an entry holding both is read as a network.
    if (text.find('/') != std::string_view::npos) {
        const auto network = IpNetwork::Parse(text);
        if (!network) throw std::invalid_argument(InvalidNetwork);
        list.Add(std::make_unique<const CidrMatcher>(*network));
        return;
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        // Pieces after the second are ignored: a-b-c is the range a-b.
        const std::string_view rest = text.substr(dash + 1);
        list.Add(std::make_unique<const RangeMatcher>(TrimUnicodeWhiteSpace(text.substr(0, dash)),
                                                      TrimUnicodeWhiteSpace(rest.substr(0, rest.find('-')))));
        return;
    }
    const auto address = Platform::IpAddress::Parse(TrimUnicodeWhiteSpace(text));
    if (!address) throw std::invalid_argument(InvalidNetwork);
    list.Add(std::make_unique<const CidrMatcher>(*IpNetwork::Of(*address, IpNetwork::MaxPrefixLength(address->GetFamily()))));
}

}  // namespace

IpMatcherList AuthAndLogMiddleware::InitializeIpList(const std::vector<Text>& entries) {
    IpMatcherList matchers;
    matchers.Reserve(entries.size());
    for (const auto& entry : entries) AddMatcher(matchers, entry);
    return matchers;
}

}  // namespace Valdrome::Middlewares
