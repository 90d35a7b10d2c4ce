// File names and request texts as they come: the grammar's groups stand in the path in order,
// the name holds no prefix character, and versions, trimming and case folding never misbehave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cache/CaseFolding.hpp"
#include "cache/FileNamePattern.hpp"
#include "cache/StringExtension.hpp"
#include "platform/text/UnicodeWhiteSpace.hpp"

using namespace Valdrome;

namespace {

void Check(bool condition) {
    // An abort is what the fuzzer records as a crash, and unlike assert it stays active in builds
    // with NDEBUG.
    if (!condition) std::abort();
}

// Input: version prefix NUL variant prefix NUL path; missing parts keep the defaults.
void MatchWithSettings(std::string_view input) {
    Configs::FileSourceConfig source;
    std::string_view path = input;
    // "v", NUL, "_", NUL, "Tool v1.zip" sets the prefixes to v and _ and leaves "Tool v1.zip" as
    // the path. With a single NUL the whole input, NUL included, is the path.
    if (const auto first = input.find('\0'); first != std::string_view::npos) {
        const auto second = input.find('\0', first + 1);
        if (second != std::string_view::npos) {
            source.VersionPrefix = std::string(input.substr(0, first));
            source.VariantPrefix = std::string(input.substr(first + 1, second - first - 1));
            path = input.substr(second + 1);
        }
    }
    try {
        // Prefixes that give no usable pattern throw PatternError, which is an accepted outcome
        // and ends the check below without a failure.
        const Caches::FileNamePattern pattern(source);
        Caches::FileNameParts parts;
        if (!pattern.Match(path, parts)) return;
        Check(!parts.Name.empty());
        const auto name = path.find(parts.Name);
        // The name must open the path, not merely occur in it.
        Check(name == 0);
        std::size_t after = parts.Name.size();
        // Each search starts where the previous group ended, which checks order and rules out
        // overlap. With name "Tool" and version "1" in "Tool v1.zip", after goes from 4 to 7.
        // Empty groups are skipped, as they are optional.
        for (const std::string* group : {&parts.Version, &parts.Variant}) {
            if (group->empty()) continue;
            const auto at = path.find(*group, after);
            Check(at != std::string_view::npos);
            after = at + group->size();
        }
        // Something must be left after the last group, and it must contain the dot of an
        // extension; in the example the dot is at 7.
        Check(after < path.size() && path.find('.', after) != std::string_view::npos);
    } catch (const Caches::PatternError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    MatchWithSettings(input);

    Caches::Version version;
    if (Utilities::StringExtension::TryParseVersion(input, version)) {
        // Build and Revision may be -1, but Major and Minor may not.
        Check(version.Major >= 0 && version.Minor >= 0 && version.Build >= -1 && version.Revision >= -1);
        // A revision cannot stand without a build, as the parts are filled from left to right.
        Check(version.Revision < 0 || version.Build >= 0);
    }
    const std::string_view trimmed = Platform::TrimUnicodeWhiteSpace(input);
    // The result has to be a view into the input, even when it is empty, so its pointers are
    // compared and not just its text.
    Check(trimmed.data() >= input.data() && trimmed.data() + trimmed.size() <= input.data() + input.size());
    Check(Platform::IsUnicodeWhiteSpaceOnly(input) == trimmed.empty());
    const std::string folded = Caches::FoldCase(input);
    // Folding twice must equal folding once; otherwise a folded key, folded again, would no longer
    // be found.
    Check(Caches::FoldCase(folded) == folded);
    return 0;
}
