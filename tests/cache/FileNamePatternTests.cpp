/*
 * Checks how file source settings become a regular expression and how that splits a path into
 * name, version and variant. The settings are escaped and put together as text, and a matching
 * path fills the three parts, with an empty string for a part that is absent. Settings that give
 * no usable expression throw PatternError on construction. The version is taken as raw text here,
 * so X or 1.2.3.4.5 passes.
 */
#include "cache/FileNamePattern.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace Valdrome::Caches {
namespace {

using Configs::FileSourceConfig;

TEST(FileNamePattern, DefaultSettingsGiveTheDocumentedTextByteForByte) {
    // The name may not contain any character of " v" or "_", which is why those stand in its
    // negated class.
    EXPECT_EQ(BuildPatternText(FileSourceConfig{}),
              R"(^(?<name>[^\ v_]+)(\ v(?<version>[^_]+))?(_(?<variant>.+))?\.(7z|exe|rar|zip)$)");
}

TEST(FileNamePattern, EscapesExactlyTheEighteenCharacters) {
    EXPECT_EQ(EscapePatternText("\t\n\f\r #$()*+.?[\\^{|"), R"(\t\n\f\r\ \#\$\(\)\*\+\.\?\[\\\^\{\|)");
    // The hyphen, among others, passes unescaped, which matters when a prefix lands inside a
    // character class.
    EXPECT_EQ(EscapePatternText("]}-\v_abc"), "]}-\v_abc");
    EXPECT_EQ(EscapePatternText("tar.gz"), R"(tar\.gz)");
}

struct Example {
    const char* Path;
    const char* Name;
    const char* Version;
    const char* Variant;
};

TEST(FileNamePattern, WorkedExamplesGiveTheirGroups) {
    // Matching ignores letter case. The version ends at the first underscore and the variant takes
    // the rest, so v1.0_win_x64 gives 1.0 and win_x64. One extension is removed: Tool.exe.zip is
    // named Tool.exe.
    const Example examples[] = {
        {"Tool v1.2.3_windows.zip", "Tool", "1.2.3", "windows"},
        {"Tool v2_x64.exe", "Tool", "2", "x64"},
        {"Tool v1.0.zip", "Tool", "1.0", ""},
        {"Tool.7z", "Tool", "", ""},
        {"Tool_portable.rar", "Tool", "", "portable"},
        {"TOOL V1.0.ZIP", "TOOL", "1.0", ""},
        {"Tool v1.0_win_x64.zip", "Tool", "1.0", "win_x64"},
        {"Tool v1.0_setup.part1.exe", "Tool", "1.0", "setup.part1"},
        {"Tool.exe.zip", "Tool.exe", "", ""},
        {"sub/Tool v1.0.zip", "sub/Tool", "1.0", ""},
        {"Tool v1.2.3.4.5.zip", "Tool", "1.2.3.4.5", ""},
        {"Tool vX.zip", "Tool", "X", ""},
        {"Tool v1.0 beta.zip", "Tool", "1.0 beta", ""},
        {"Tool v 1.2.zip", "Tool", " 1.2", ""},
        {".hidden v1.0.zip", ".hidden", "1.0", ""},
        {"Äpfel v1.0_ß.zip", "Äpfel", "1.0", "ß"},
    };
    const FileNamePattern pattern{FileSourceConfig{}};
    for (const auto& e : examples) {
        FileNameParts parts;
        ASSERT_TRUE(pattern.Match(e.Path, parts)) << e.Path;
        EXPECT_EQ(parts.Name, e.Name) << e.Path;
        EXPECT_EQ(parts.Version, e.Version) << e.Path;
        EXPECT_EQ(parts.Variant, e.Variant) << e.Path;
    }
}

TEST(FileNamePattern, PathsOutsideTheGrammarDoNotMatch) {
    const FileNamePattern pattern{FileSourceConfig{}};
    // Viewer and dev fail because the name class excludes v in either case, even in a folder name.
    // A version or variant prefix needs text after it, gz is not a default extension, and a
    // newline at the end is not passed over.
    for (const char* path : {"Viewer v1.0.zip", "dev/Tool.zip", "my files/Tool.zip", "Tool x.zip", "Tool v.zip",
                             "Tool v_x64.zip", "Tool_.zip", "Tool v1.0.tar.gz", "Tool v1.0.zip.bak", ".zip",
                             "Tool.zip\n", "Tool\n.zip.txt", ""}) {
        FileNameParts parts;
        EXPECT_FALSE(pattern.Match(path, parts)) << path;
    }
}

TEST(FileNamePattern, BytesThatAreNotUtf8StayInTheGroups) {
    const FileNamePattern pattern{FileSourceConfig{}};
    // FF is no valid byte in UTF-8, and C3 must not be followed by 28, an opening parenthesis.
    const std::string path = "T\xFFol v1.0_w\xC3\x28.zip";
    FileNameParts parts;
    ASSERT_TRUE(pattern.Match(path, parts));
    EXPECT_EQ(parts.Name, "T\xFFol");
    EXPECT_EQ(parts.Version, "1.0");
    EXPECT_EQ(parts.Variant, "w\xC3\x28");
}

// Starts from the defaults, so a case differs just in what its lambda sets; lambdas without
// captures convert to this function pointer type.
FileSourceConfig With(void (*change)(FileSourceConfig&)) {
    FileSourceConfig source;
    change(source);
    return source;
}

TEST(FileNamePattern, SettingsChangeTheGrammar) {
    struct Case {
        FileSourceConfig Source;
        const char* Path;
        bool Matches;
        const char* Name;
        const char* Version;
    };
    // An empty extension list leaves an empty group after the dot, so a path must end in a dot.
    // With an empty version prefix the greedy name takes Tool v1.0 whole. With the prefix v, the
    // space is an ordinary character and stays in the name.
    const Case cases[] = {
        {With([](auto& s) { s.ExtensionNames = std::vector<Text>{"tar.gz"}; }), "Tool v1.0.tar.gz", true, "Tool", "1.0"},
        {With([](auto& s) { s.ExtensionNames = std::vector<Text>{"tar.gz"}; }), "Tool v1.0.tarXgz", false, "", ""},
        {With([](auto& s) { s.ExtensionNames = std::vector<Text>{"zip"}; }), "Tool v1.0.exe", false, "", ""},
        {With([](auto& s) { s.ExtensionNames = std::vector<Text>{}; }), "Tool v1.0.zip", false, "", ""},
        {With([](auto& s) { s.ExtensionNames = std::vector<Text>{}; }), "Tool v1.0.", true, "Tool", "1.0"},
        {With([](auto& s) { s.FilenamePrefix = "app-"; }), "app-Tool v1.0.zip", true, "Tool", "1.0"},
        {With([](auto& s) { s.FilenamePrefix = "app-"; }), "Tool v1.0.zip", false, "", ""},
        {With([](auto& s) { s.FilenamePrefix = "app-"; }), "sub/app-Tool v1.0.zip", false, "", ""},
        {With([](auto& s) { s.VersionPrefix = ""; }), "Tool v1.0_x.zip", true, "Tool v1.0", ""},
        {With([](auto& s) { s.VersionPrefix = "v"; }), "Toolv1.0.zip", true, "Tool", "1.0"},
        {With([](auto& s) { s.VersionPrefix = "v"; }), "Tool v1.0.zip", true, "Tool ", "1.0"},
    };
    for (const auto& c : cases) {
        const FileNamePattern pattern{c.Source};
        FileNameParts parts;
        ASSERT_EQ(pattern.Match(c.Path, parts), c.Matches) << c.Path << " with " << pattern.Text();
        if (!c.Matches) continue;
        EXPECT_EQ(parts.Name, c.Name) << c.Path;
        EXPECT_EQ(parts.Version, c.Version) << c.Path;
    }
}

TEST(FileNamePattern, SettingsWithoutAGrammarEndStartUp) {
    // The last one, v-, puts v-_ into the name's class, a range that runs backwards because v
    // comes after the underscore in ASCII; a-c below gives a valid range.
    const FileSourceConfig refused[] = {
        With([](auto& s) { s.FilenamePrefix = std::nullopt; }),
        With([](auto& s) { s.VersionPrefix = std::nullopt; }),
        With([](auto& s) { s.VariantPrefix = std::nullopt; }),
        With([](auto& s) { s.ExtensionNames = std::nullopt; }),
        With([](auto& s) { s.ExtensionNames = std::vector<Text>{"zip", std::nullopt}; }),
        With([](auto& s) { s.VariantPrefix = ""; }),
        With([](auto& s) { s.VariantPrefix = "", s.VersionPrefix = ""; }),
        With([](auto& s) { s.VersionPrefix = "v-"; }),
    };
    for (const auto& source : refused) {
        EXPECT_THROW(FileNamePattern{source}, PatternError);
    }
    // A range in the right order is a range, not an error.
    EXPECT_NO_THROW(FileNamePattern{With([](auto& s) { s.VersionPrefix = "a-c"; })});
}

TEST(FileNamePattern, ARefusedPatternSaysWhy) {
    try {
        FileNamePattern{With([](auto& s) { s.VersionPrefix = "v-"; })};
        FAIL();
    } catch (const PatternError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot be built"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace Valdrome::Caches
