#pragma once
// The date preconditions of a file answer (If-Modified-Since, If-Unmodified-Since).
// There is no entity tag, so If-Match and If-None-Match never decide anything.
#include <cstdint>
#include <optional>
#include <string>

namespace Valdrome::Routes {

enum class ConditionalVerdict { Send, NotModified, PreconditionFailed };

class ConditionalRequest {
public:
    // lastModified and now in whole Unix seconds. A header that is absent, unreadable or later
    // than now has no say; of the others the stronger wins: precondition failed, then send,
    // then not modified.
    static ConditionalVerdict Judge(const std::optional<std::string>& ifModifiedSince,
                                    const std::optional<std::string>& ifUnmodifiedSince, int64_t lastModified,
                                    int64_t now);
};

}  // namespace Valdrome::Routes
