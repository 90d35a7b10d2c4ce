/*
 * Turns the file source settings into one regular expression and splits relative paths with it
 * into name, version and variant. The constructor builds the text, compiles it and looks up the
 * group numbers once; after that the compiled state is only read. Match works in buffers owned by
 * the calling thread, which lets threads share one pattern. Paths that are not valid UTF-8 are
 * matched through a repaired copy, and the results are cut from the original bytes.
 */
#include "cache/FileNamePattern.hpp"

// PCRE2 requires this before its header is included; it selects the 8-bit functions and types used
// below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <vector>

#include "platform/text/Utf8.hpp"

namespace Valdrome::Caches {

namespace {

const std::string& Required(const Text& value, const char* member) {
    if (!value) throw PatternError(std::string("FileSource.") + member + " is null.");
    return *value;
}

// A broken sequence becomes one U+FFFD, so such a name still matches, one character per
// broken sequence; origin maps each byte of the result back to the path.
bool ToMatchableUtf8(std::string_view path, std::string& matchable, std::vector<std::size_t>& origin) {
    // For a valid path both outputs are left untouched, possibly with content from an earlier
    // call, so the caller must use them only after true.
    if (Utf8::IsValid(path)) return false;
    matchable.clear();
    origin.clear();
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t start = at;
        if (Utf8::Decode(path, at) == Utf8::Invalid) {
            Utf8::Append(matchable, Utf8::Replacement);
            // U+FFFD takes three bytes in UTF-8, and each of them points back to the start of the
            // broken sequence.
            origin.insert(origin.end(), 3, start);
        } else {
            matchable.append(path.substr(start, at - start));
            for (std::size_t i = start; i < at; ++i) origin.push_back(i);
        }
    }
    // One extra entry, because a group may end at the very end of the text and its end offset is
    // looked up as well.
    origin.push_back(path.size());
    return true;
}

}  // namespace

struct FileNamePattern::Compiled {
    pcre2_code* Code = nullptr;
    uint32_t NameGroup = 0;
    uint32_t VersionGroup = 0;
    uint32_t VariantGroup = 0;
    // pcre2_code_free accepts null, so this also holds when compiling failed and the constructor
    // throws.
    ~Compiled() { pcre2_code_free(Code); }
};

std::string EscapePatternText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (const char c : text) {
        switch (c) {
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\f': escaped += "\\f"; break;
        case '\r': escaped += "\\r"; break;
        case ' ': case '#': case '$': case '(': case ')': case '*': case '+': case '.':
        case '?': case '[': case '\\': case '^': case '{': case '|':
            escaped += '\\';
            escaped += c;
            break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string BuildPatternText(const Configs::FileSourceConfig& source) {
    const std::string prefix = EscapePatternText(Required(source.FilenamePrefix, "FilenamePrefix"));
    const std::string version = EscapePatternText(Required(source.VersionPrefix, "VersionPrefix"));
    const std::string variant = EscapePatternText(Required(source.VariantPrefix, "VariantPrefix"));
    if (!source.ExtensionNames) throw PatternError("FileSource.ExtensionNames is null.");
    std::string extensions;
    const auto& entries = *source.ExtensionNames;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) extensions += '|';
        extensions += EscapePatternText(Required(entries[i], "ExtensionNames entry"));
    }
    // With an empty prefix, "_" for versions, "-" for variants and the extension zip,
    // "App_1.2-x64.zip" gives App, 1.2 and x64. The name class excludes every character of both
    // prefixes and the version class those of the variant prefix, so the parts end where the next
    // prefix can begin. The variant may contain dots, as the match backtracks to the final
    // extension.
    return "^" + prefix + "(?<name>[^" + version + variant + "]+)(" + version + "(?<version>[^" + variant +
           "]+))?(" + variant + "(?<variant>.+))?\\.(" + extensions + ")$";
}

FileNamePattern::FileNamePattern(const Configs::FileSourceConfig& source)
    : text_(BuildPatternText(source)), compiled_(std::make_unique<Compiled>()) {
    // A class without members ("[^]") would silently swallow the rest of the expression here,
    // so the settings that make one are refused before compiling.
    if (source.VariantPrefix->empty()) throw PatternError("FileSource.VariantPrefix is empty: no file-name pattern can be built.");
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // PCRE2_DOLLAR_ENDONLY makes "$" match only at the very end; without it a file name with a
    // trailing newline would match too. UTF and UCP extend the caseless comparison beyond ASCII.
    compiled_->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(),
                                    PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_DOLLAR_ENDONLY, &errorCode,
                                    &errorOffset, nullptr);
    if (!compiled_->Code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        throw PatternError("The file-name pattern '" + text_ + "' cannot be built: " +
                           reinterpret_cast<const char*>(message) + " at offset " + std::to_string(errorOffset) + ".");
    }
    pcre2_jit_compile(compiled_->Code, PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is missing
    const auto group = [&](const char* name) {
        return static_cast<uint32_t>(pcre2_substring_number_from_name(compiled_->Code, reinterpret_cast<PCRE2_SPTR>(name)));
    };
    compiled_->NameGroup = group("name");
    compiled_->VersionGroup = group("version");
    compiled_->VariantGroup = group("variant");
}

FileNamePattern::~FileNamePattern() = default;

bool FileNamePattern::Match(std::string_view relativePath, FileNameParts& parts) const {
    thread_local std::string matchable;
    thread_local std::vector<std::size_t> origin;
    const bool mapped = ToMatchableUtf8(relativePath, matchable, origin);
    const std::string_view subject = mapped ? std::string_view(matchable) : relativePath;

    // Every special character of the settings is escaped, so the expression has exactly its
    // six groups; one match block per thread serves every pattern.
    thread_local std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create(8, nullptr), &pcre2_match_data_free);
    if (!data) throw std::bad_alloc();
    // The UTF check can be skipped because the subject is either a path found valid or the
    // repaired copy; PCRE2 leaves the behaviour undefined for invalid text under this option.
    const int rc = pcre2_match(compiled_->Code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               PCRE2_NO_UTF_CHECK, data.get(), nullptr);
    // Negative values cover both no match and errors. Zero would mean too few offset pairs, but
    // the whole match and six groups need seven of the eight.
    if (rc <= 0) return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const auto groupText = [&](uint32_t group) {
        const PCRE2_SIZE start = ovector[2 * group];
        // An optional group that took no part in the match has no offsets, and using them would
        // index out of range.
        if (start == PCRE2_UNSET) return std::string();
        const PCRE2_SIZE end = ovector[2 * group + 1];
        if (!mapped) return std::string(relativePath.substr(start, end - start));
        // Example: the bytes "a", 0xFF, "b" become five bytes with origin 0, 1, 1, 1, 2, 3. A
        // group from 0 to 5 maps to 0 and 3, which returns the three original bytes.
        return std::string(relativePath.substr(origin[start], origin[end] - origin[start]));
    };
    parts.Name = groupText(compiled_->NameGroup);
    parts.Version = groupText(compiled_->VersionGroup);
    parts.Variant = groupText(compiled_->VariantGroup);
    return true;
}

}  // namespace Valdrome::Caches
