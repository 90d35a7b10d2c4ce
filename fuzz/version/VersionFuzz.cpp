// Reads any text as a version. What reads has two to four components, none negative but the
// absent ones, writes back to a text that reads to the same version, and a text without a dot
// reads exactly as that text with ".0" appended.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cache/StringExtension.hpp"

using Valdrome::Caches::Version;
using Valdrome::Utilities::StringExtension;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Version version;
    const bool read = StringExtension::TryParseVersion(text, version);
    if (text.find('.') == std::string_view::npos) {
        Version withDot;
        const bool readWithDot = StringExtension::TryParseVersion(std::string(text) + ".0", withDot);
        if (read != readWithDot || (read && !(version == withDot))) std::abort();
    }
    if (!read) return 0;
    if (version.Major < 0 || version.Minor < 0 || version.Build < -1 || version.Revision < -1) std::abort();
    if (version.Build == -1 && version.Revision != -1) std::abort();
    Version again;
    if (!StringExtension::TryParseVersion(version.ToString(), again) || !(again == version)) std::abort();
    return 0;
}
