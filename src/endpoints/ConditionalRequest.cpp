#include "endpoints/ConditionalRequest.hpp"

#include <algorithm>

#include "platform/text/HttpDate.hpp"

namespace Valdrome::Routes {

namespace {

// Ordered from weakest to strongest.
enum class Say { Nothing, NotModified, Send, PreconditionFailed };

std::optional<int64_t> UsableDate(const std::optional<std::string>& header, int64_t now) {
    if (!header) return std::nullopt;
    const auto date = Platform::HttpDate::Parse(*header, now);
    if (!date || *date > now) return std::nullopt;
    return date;
}

}  // namespace

ConditionalVerdict ConditionalRequest::Judge(const std::optional<std::string>& ifModifiedSince,
                                             const std::optional<std::string>& ifUnmodifiedSince,
                                             int64_t lastModified, int64_t now) {
    Say modified = Say::Nothing;
    if (const auto since = UsableDate(ifModifiedSince, now))
        modified = *since < lastModified ? Say::Send : Say::NotModified;
    Say unmodified = Say::Nothing;
    if (const auto since = UsableDate(ifUnmodifiedSince, now))
        unmodified = *since >= lastModified ? Say::Send : Say::PreconditionFailed;

    switch (std::max(modified, unmodified)) {
        case Say::PreconditionFailed: return ConditionalVerdict::PreconditionFailed;
        case Say::NotModified: return ConditionalVerdict::NotModified;
        default: return ConditionalVerdict::Send;
    }
}

}  // namespace Valdrome::Routes
