/*
 * Checks how one name's files are chosen by version and variant, how downloads are counted and in
 * what order the snapshots list them. A request first settles on one version, then looks for a
 * variant within it, and fails if that version has none that fits. The helpers build a cache whose
 * paths spell out version and variant, so an expected path shows which entry was taken.
 */
#include "cache/FileCache.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "cache/StringExtension.hpp"

namespace Valdrome::Caches {
namespace {

using DataClasses::DownloadRecord;

Version V(const char* text) {
    Version version;
    // Throws on text that is no version, so a slip in a test's data cannot pass as a default
    // version.
    if (!Utilities::StringExtension::TryParseVersion(text, version)) throw std::invalid_argument(text);
    return version;
}

// A name with one file per version and variant; the path says which.
struct Files {
    explicit Files(TextList defaults = std::vector<Text>{"windows"}) : Defaults(std::move(defaults)), Cache(&Defaults) {}

    void Add(const char* version, const char* variant) {
        // Add("3.0", "linux") gives Tool v3.0_linux.zip, and an empty variant drops the underscore
        // as well: Tool v1.0.zip.
        const std::string path = std::string("Tool v") + version + (*variant ? "_" : "") + variant + ".zip";
        Cache.AddFile(V(version), variant, path, std::make_shared<DownloadRecord>());
    }
    std::optional<std::string> Select(const Text& version, const Text& variant = std::nullopt) {
        // Starts with text so that the check below proves that a failed lookup empties the
        // caller's string.
        std::string path = "stale";
        if (!Cache.TryGetPath(version, variant, path)) {
            EXPECT_EQ(path, "");
            return std::nullopt;
        }
        return path;
    }

    // Cache is handed the address of this list, so the list is declared first and is complete
    // before Cache is built.
    TextList Defaults;
    FileCache Cache;
};

std::optional<std::string> Path(const char* version, const char* variant = "windows") {
    return std::string("Tool v") + version + "_" + variant + ".zip";
}

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* version : {"3.1", "3.0.2", "3.0.1", "3.0", "2.9"}) files.Add(version, "windows");
    }
    Files files;
};

TEST_F(Selection, ChoosesTheVersion) {
    struct Case {
        Text Version;
        std::optional<std::string> Expected;
    };
    const Case cases[] = {
        {std::nullopt, Path("3.1")},
        {"", Path("3.1")},
        {"  \t", Path("3.1")},
        {"3", Path("3.0")},
        {" 3", Path("3.0")},
        {"3.0", Path("3.0")},
        {"3.0.1", Path("3.0.1")},
        {"3.0.1.7", Path("3.0.1")},
        {"3.0.3", std::nullopt},
        {"3.1.0", std::nullopt},
        {"2.9.0.1", std::nullopt},
        {"2", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files.Select(c.Version), c.Expected) << "version '" << c.Version.value_or("(absent)") << "'";
    }
}

TEST_F(Selection, FallsBackWithinTheMinorVersionOnly) {
    Files without30;
    for (const char* version : {"3.1", "3.0.2", "3.0.1", "2.9"}) without30.Add(version, "windows");
    // With 3.0 itself gone, the newest 3.0.x answers; 3.1 is newer but has another minor version.
    EXPECT_EQ(without30.Select("3"), Path("3.0.2"));
    EXPECT_EQ(without30.Select("3.0"), Path("3.0.2"));
}

TEST_F(Selection, ChoosesTheVariantExactlyAfterTrimming) {
    EXPECT_EQ(files.Select(std::nullopt, " windows\t"), Path("3.1"));
    EXPECT_EQ(files.Select(std::nullopt, "Windows"), std::nullopt);
    EXPECT_EQ(files.Select(std::nullopt, "win"), std::nullopt);
    EXPECT_EQ(files.Select(std::nullopt, " "), Path("3.1"));
}

TEST_F(Selection, NeverLeavesTheChosenVersion) {
    files.Add("2.9", "linux");
    // 3.1 is chosen first and has no linux file; the one in 2.9 is not looked for.
    EXPECT_EQ(files.Select(std::nullopt, "linux"), std::nullopt);
    EXPECT_EQ(files.Select("2.9", "linux"), Path("2.9", "linux"));
}

TEST(FileCacheSelection, WithoutVariantPrefersTheBareFileThenDefaultsInOrder) {
    Files files(std::vector<Text>{std::nullopt, "linux", "windows"});
    files.Add("2.0", "windows");
    files.Add("2.0", "linux");
    files.Add("1.0", "windows");
    files.Add("1.0", "");
    files.Add("0.9", "mac");
    // The defaults list decides, not the order of adding: linux stands before windows there. The
    // null entry matches nothing in 2.0 and does not stop the search.
    EXPECT_EQ(files.Select("2.0"), Path("2.0", "linux"));
    EXPECT_EQ(files.Select("1.0"), std::optional<std::string>("Tool v1.0.zip"));
    EXPECT_EQ(files.Select("0.9"), std::nullopt);
}

TEST(FileCacheSelection, DefaultVariantsAreTakenAsConfigured) {
    Files spaced(std::vector<Text>{" windows "});
    spaced.Add("1.0", "windows");
    // Configured defaults are compared untrimmed, whereas the requested variant is trimmed, so the
    // same text with spaces picks two different files below.
    EXPECT_EQ(spaced.Select(std::nullopt), std::nullopt);
    spaced.Add("1.0", " windows ");
    EXPECT_EQ(spaced.Select(std::nullopt), Path("1.0", " windows "));
    EXPECT_EQ(spaced.Select(std::nullopt, " windows "), Path("1.0", "windows"));

    Files none(std::nullopt);
    none.Add("1.0", "windows");
    EXPECT_EQ(none.Select(std::nullopt), std::nullopt);
    Files empty(std::vector<Text>{});
    empty.Add("1.0", "windows");
    EXPECT_EQ(empty.Select(std::nullopt), std::nullopt);
}

TEST(FileCacheSelection, TwoAndThreeComponentVersionsAreTwoEntries) {
    Files files;
    files.Add("1.0", "windows");
    files.Add("1.0.0", "windows");
    // 1.0.0 sorts after 1.0, so it is the newest, while requests without a third number take 1.0.
    EXPECT_EQ(files.Select(std::nullopt), Path("1.0.0"));
    EXPECT_EQ(files.Select("1.0"), Path("1.0"));
    EXPECT_EQ(files.Select("1"), Path("1.0"));
    EXPECT_EQ(files.Cache.Versions.size(), 2u);
}

TEST(FileCacheSelection, AnEmptiedNewestVersionIsStillChosen) {
    Files files;
    files.Add("1.0", "windows");
    files.Add("2.0", "windows");
    // The version entry stays behind without files and is still the newest, so the request fails
    // rather than going back to 1.0.
    ASSERT_TRUE(files.Cache.Versions.at(V("2.0")).Remove("windows"));
    EXPECT_EQ(files.Select(std::nullopt), std::nullopt);
    EXPECT_EQ(files.Select("1.0"), Path("1.0"));
    EXPECT_EQ(files.Cache.GetAllPaths(), std::vector<std::string>{*Path("1.0")});
    Files nothing;
    EXPECT_EQ(nothing.Select(std::nullopt), std::nullopt);
}

TEST(FileCacheSelection, TheFirstFileOfAVersionAndVariantWins) {
    Files files;
    auto first = std::make_shared<DownloadRecord>();
    files.Cache.AddFile(V("1.0"), "", "Tool v1.0.zip", first);
    files.Cache.AddFile(V("1.00"), "", "Tool v1.00.exe", std::make_shared<DownloadRecord>());
    EXPECT_EQ(files.Select("1.0"), std::optional<std::string>("Tool v1.0.zip"));
    EXPECT_EQ(first->Counter, 1u);
}

TEST(FileCacheSelection, CountsEachSuccessAndNothingElse) {
    Files files;
    auto record = std::make_shared<DownloadRecord>();
    files.Cache.AddFile(V("1.0"), "windows", "a.zip", record);
    const auto before = DateTimeOffset::UtcNow();
    std::string path;
    ASSERT_TRUE(files.Cache.TryGetPath(std::nullopt, std::nullopt, path));
    EXPECT_EQ(record->Counter, 1u);
    EXPECT_EQ(record->LastAccess.OffsetMinutes, 0);
    EXPECT_GE(record->LastAccess.Ticks, before.Ticks);
    EXPECT_LE(record->LastAccess.Ticks, DateTimeOffset::UtcNow().Ticks);

    const auto counted = *record;
    EXPECT_FALSE(files.Cache.TryGetPath("2.0", std::nullopt, path));
    EXPECT_FALSE(files.Cache.TryGetPath(std::nullopt, "linux", path));
    EXPECT_EQ(*record, counted);

    std::thread other([&] {
        std::string p;
        files.Cache.TryGetPath("1", "windows", p);
    });
    files.Cache.TryGetPath("1.0", std::nullopt, path);
    other.join();
    // One earlier success plus the two concurrent ones; the thread writes to a string of its own.
    EXPECT_EQ(record->Counter, 3u);
}

TEST(FileCacheSnapshots, ListOldestVersionFirstWithVariantsInTableOrder) {
    Files files;
    for (const char* version : {"3.1", "3.0.2", "2.9", "3.0", "3.0.1"}) files.Add(version, "windows");
    files.Add("3.0", "linux");
    files.Add("3.0", "");
    // Versions ascend with 3.0 before 3.0.1; inside 3.0 the variants keep the order of adding:
    // windows, linux, then the bare file.
    const std::vector<std::string> expected = {*Path("2.9"), *Path("3.0"), *Path("3.0", "linux"), "Tool v3.0.zip",
                                               *Path("3.0.1"), *Path("3.0.2"), *Path("3.1")};
    EXPECT_EQ(files.Cache.GetAllPaths(), expected);

    files.Select("3.0", "linux");
    const auto records = files.Cache.GetDownloadRecords();
    ASSERT_EQ(records.Size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records.Entries()[i].first, expected[i]);
        EXPECT_EQ(records.Entries()[i].second.Counter, expected[i] == *Path("3.0", "linux") ? 1u : 0u);
    }
}

}  // namespace
}  // namespace Valdrome::Caches
