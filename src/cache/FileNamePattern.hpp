#pragma once
// The file-name grammar: prefix, name, optional version, optional variant and one of the
// extensions, built from the file source settings as one case-insensitive expression.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/Config.hpp"

namespace Valdrome::Caches {

// A setting that no grammar can be built from; ends start-up.
class PatternError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The groups of one match, as they stand in the path; an absent group is empty.
struct FileNameParts {
    std::string Name;
    std::string Version;
    std::string Variant;
};

// The backslash escaping of the eighteen characters that are special in the expression.
std::string EscapePatternText(std::string_view text);

// The expression text for the settings; throws PatternError for a null member.
std::string BuildPatternText(const Configs::FileSourceConfig& source);

class FileNamePattern {
public:
    // Builds and compiles the expression; throws PatternError when it cannot be built.
    explicit FileNamePattern(const Configs::FileSourceConfig& source);
    ~FileNamePattern();
    FileNamePattern(const FileNamePattern&) = delete;
    FileNamePattern& operator=(const FileNamePattern&) = delete;

    // The whole relative path must match. Safe from several threads at once.
    bool Match(std::string_view relativePath, FileNameParts& parts) const;

    const std::string& Text() const { return text_; }

private:
    struct Compiled;
    std::string text_;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace Valdrome::Caches
