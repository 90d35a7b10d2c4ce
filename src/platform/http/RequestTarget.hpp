#pragma once
// The request target of a request line, read into the path the router matches and the path
// and query the request's context carries.
#include <optional>
#include <string>
#include <string_view>

namespace Valdrome::Platform {

struct RequestTarget {
    std::string RawPath;      // without "." and ".." segments, still percent-encoded; begins with "/"
    std::string Path;         // RawPath percent-decoded, "%2F" kept encoded
    std::string_view Query;   // the text after the first "?", a view into the target
    bool HasQuery = false;    // the target held a "?"
};

// origin-form "/path?query"; absolute-form "scheme://authority/path?query" is cut to its path
// ("/" when it has none). Nothing for any other form (the request gets 400).
std::optional<RequestTarget> ParseRequestTarget(std::string_view target);

}  // namespace Valdrome::Platform
