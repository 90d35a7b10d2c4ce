#include "platform/http/RequestTarget.hpp"

#include "platform/http/Router.hpp"
#include "platform/http/UrlDecoding.hpp"

namespace Valdrome::Platform {

std::optional<RequestTarget> ParseRequestTarget(std::string_view target) {
    if (target.empty()) return std::nullopt;
    if (target.front() != '/') {
        const auto scheme = target.find("://");
        if (scheme == std::string_view::npos) return std::nullopt;
        const auto slash = target.find_first_of("/?", scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    RequestTarget result;
    const auto question = target.find('?');
    result.RawPath = RemoveDotSegments(target.substr(0, question));
    if (result.RawPath.empty() || result.RawPath.front() != '/') result.RawPath.insert(result.RawPath.begin(), '/');
    if (question != std::string_view::npos) {
        result.HasQuery = true;
        result.Query = target.substr(question + 1);
    }
    result.Path = PercentDecode(result.RawPath, true);
    return result;
}

}  // namespace Valdrome::Platform
