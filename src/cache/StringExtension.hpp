#pragma once
// Reading a version text, as file names and requests write it.
#include <string_view>

#include "cache/Version.hpp"

namespace Valdrome::Utilities {

struct StringExtension {
    // Two to four dot-separated non-negative 32-bit numbers, each with an optional sign and
    // ASCII white space around it; a text without a dot reads as text + ".0".
    static bool TryParseVersion(std::string_view text, Caches::Version& version);
};

}  // namespace Valdrome::Utilities
