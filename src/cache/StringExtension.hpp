#pragma once
// Text operations of the file cache: reading a version, white space by Unicode's rules.
#include <string_view>

#include "cache/Version.hpp"

namespace Valdrome::Utilities {

struct StringExtension {
    // Two to four dot-separated non-negative 32-bit numbers, each with an optional sign and
    // ASCII white space around it; a text without a dot reads as text + ".0".
    static bool TryParseVersion(std::string_view text, Caches::Version& version);

    // Empty, or Unicode white space only.
    static bool IsNullOrWhiteSpace(std::string_view text);
    // Leading and trailing Unicode white space removed.
    static std::string_view Trim(std::string_view text);
};

}  // namespace Valdrome::Utilities
