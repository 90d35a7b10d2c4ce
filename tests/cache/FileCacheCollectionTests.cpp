/*
 * Scans real temporary folders and checks which files a collection serves, under which names and
 * keys, and how its counts last across a restart. The tests fill a folder first and then open a
 * collection on it, since the scan at construction is what they examine. Successful selections add
 * to the counters that the record and download snapshots show. Several tests change the working
 * directory of the process, because relative roots and the save depend on it, and put it back
 * afterwards.
 */
#include "cache/FileCacheCollection.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "cache/FileNamePattern.hpp"
#include "support/TempFolder.hpp"

namespace Valdrome::Caches {
namespace {

using Tests::TempFolder;

// A served folder filled before the collection scans it.
class Scan : public ::testing::Test {
protected:
    // An unset root or the text "./file" is swapped for the temporary folder, so a test about
    // either value has to construct the collection itself. Repeated calls use one database path,
    // which lets a later collection load what an earlier one saved.
    std::unique_ptr<FileCacheCollection> Open(Configs::FileSourceConfig source = {}) {
        if (!source.Root || *source.Root == "./file") source.Root = Folder.Path.string();
        return std::make_unique<FileCacheCollection>(source, (Database.Path / "database.vddb").string());
    }
    // A hit also counts as a download, so tests that check counters must allow for their own
    // calls.
    std::optional<std::string> Select(FileCacheCollection& caches, std::string_view name, const Text& version = std::nullopt,
                                      const Text& variant = std::nullopt) {
        std::string path;
        if (!caches.TryGetPath(name, version, variant, path)) return std::nullopt;
        return path;
    }
    TempFolder Folder;
    TempFolder Database;
};

TEST_F(Scan, FindsEveryFileAtAnyDepthByNameIgnoringLetterCase) {
    Folder.Touch("Tool v1.0.zip");
    Folder.Touch("sub/Tool v2.0.zip");
    Folder.Touch("sub/deeper/Other_linux.7z");
    Folder.Touch(".hidden.zip");
    Folder.Touch("readme.txt");
    // Fits the file name pattern, but X is no version, so the file is left out.
    Folder.Touch("Tool vX.zip");
    std::filesystem::create_directories(Folder.Path / "empty.zip");
    auto caches = Open();

    EXPECT_EQ(Select(*caches, "tool"), std::optional<std::string>("Tool v1.0.zip"));
    EXPECT_EQ(Select(*caches, "SUB/TOOL"), std::optional<std::string>("sub/Tool v2.0.zip"));
    EXPECT_EQ(Select(*caches, "sub/deeper/other", std::nullopt, "linux"),
              std::optional<std::string>("sub/deeper/Other_linux.7z"));
    EXPECT_EQ(Select(*caches, ".hidden"), std::optional<std::string>(".hidden.zip"));
    EXPECT_EQ(Select(*caches, "readme"), std::nullopt);
    EXPECT_EQ(Select(*caches, "empty"), std::nullopt);
    // Tool, sub/Tool, sub/deeper/Other and .hidden: the folder is part of the name, so the two
    // Tools stay apart.
    EXPECT_EQ(caches->GetAllPaths().Size(), 4u);
}

TEST_F(Scan, NamesDifferingInLetterCaseShareOneEntryNamedByTheFirstFile) {
    Folder.Touch("\xC3\x84pfel v1.0.zip");   // Äpfel
    auto first = Open();
    const auto paths = first->GetAllPaths();
    ASSERT_EQ(paths.Size(), 1u);
    first.reset();

    Folder.Touch("\xC3\xA4PFEL v3.0.zip");  // äPFEL
    auto caches = Open();
    const auto both = caches->GetAllPaths();
    ASSERT_EQ(both.Size(), 1u);
    // Directory order is unspecified, so either spelling may be met first and name the entry.
    const std::string listed = both.Entries()[0].first;
    EXPECT_TRUE(listed == "\xC3\x84pfel" || listed == "\xC3\xA4PFEL") << listed;
    EXPECT_EQ(both.Entries()[0].second.size(), 2u);
    EXPECT_EQ(Select(*caches, "\xC3\xA4pfel"), std::optional<std::string>("\xC3\xA4PFEL v3.0.zip"));
}

// A key is name, version and variant joined by "::", with an absent part left empty. Parsing does
// not change it: " 1.5" keeps its space although a request for 1.5 finds the file, and 1.00 and
// 1.0 have two records although they are one version.
TEST_F(Scan, RecordKeysKeepTheTextsAsWritten) {
    const std::pair<const char*, const char*> files[] = {
        {"Tool v1.2.3_windows.zip", "Tool::1.2.3::windows"},
        {"Tool v2_x64.exe", "Tool::2::x64"},
        {"Tool.7z", "Tool::::"},
        {"Tool_portable.rar", "Tool::::portable"},
        {"sub/Tool v1.0.zip", "sub/Tool::1.0::"},
        {"TOOL v 1.5_Win.zip", "TOOL:: 1.5::Win"},
        {"Tool v1.00.zip", "Tool::1.00::"},
    };
    std::vector<std::string> expected;
    for (const auto& [file, key] : files) {
        Folder.Touch(file);
        expected.push_back(key);
    }
    Folder.Touch("Tool vX.zip");
    Folder.Touch("Tool v1.0.exe");  // version 1.0 again: it may lose its slot, never its record
    expected.push_back("Tool::1.0::");
    auto caches = Open();

    std::vector<std::string> keys;
    for (const auto& [key, record] : caches->CopyRecords()) {
        keys.push_back(key);
        EXPECT_EQ(record, DataClasses::DownloadRecord{}) << key;
    }
    // Record order follows the scan, so both lists are sorted before comparing.
    std::sort(keys.begin(), keys.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(Select(*caches, "tool", "1.5", "Win"), std::optional<std::string>("TOOL v 1.5_Win.zip"));
}

TEST_F(Scan, ARecordIsSharedByKeyWithTheFileItCounts) {
    Folder.Touch("Tool v2_x64.exe");
    auto caches = Open();
    // The text 2 is parsed to version 2.0, which this request matches, while the key below keeps
    // the 2.
    ASSERT_TRUE(Select(*caches, "Tool", "2.0", "x64"));
    const auto records = caches->CopyRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, "Tool::2::x64");
    EXPECT_EQ(records[0].second.Counter, 1u);
}

TEST_F(Scan, SameVersionAndVariantServeTheFirstFileFound) {
    Folder.Touch("Tool v1.0.zip");
    Folder.Touch("Tool v1.00.exe");
    auto caches = Open();
    const auto paths = caches->GetAllPaths();
    ASSERT_EQ(paths.Size(), 1u);
    ASSERT_EQ(paths.Entries()[0].second.size(), 1u);
    // Either file may be scanned first, so the answer is compared with the one listed path rather
    // than with a fixed name.
    const auto served = Select(*caches, "Tool", "1.0");
    ASSERT_TRUE(served);
    EXPECT_EQ(*served, paths.Entries()[0].second[0]);
}

TEST_F(Scan, TheServedFolderMayBeWrittenInSeveralWays) {
    Folder.Touch("sub/Tool v1.0.zip");
    const auto parent = Folder.Path.parent_path();
    const auto leaf = Folder.Path.filename().string();
    const std::string cwd = std::filesystem::current_path().string();
    // The relative spellings below resolve against the parent folder; all five must give names and
    // paths relative to the root, without any part of it.
    std::filesystem::current_path(parent);
    for (const std::string& root : {Folder.Path.string(), Folder.Path.string() + "/", "./" + leaf, leaf + "/",
                                   "./" + leaf + "/./"}) {
        Configs::FileSourceConfig source;
        source.Root = root;
        FileCacheCollection caches(source, (Database.Path / "database.vddb").string());
        const auto paths = caches.GetAllPaths();
        ASSERT_EQ(paths.Size(), 1u) << root;
        EXPECT_EQ(paths.Entries()[0].first, "sub/Tool") << root;
        EXPECT_EQ(paths.Entries()[0].second, std::vector<std::string>{"sub/Tool v1.0.zip"}) << root;
    }
    std::filesystem::current_path(cwd);
}

TEST_F(Scan, AMissingRootEndsStartUpNamingItsFullPath) {
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(Folder.Path);
    Configs::FileSourceConfig source;
    source.Root = "./file";
    try {
        FileCacheCollection caches(source, "./database.vddb");
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        // The relative root is reported as an absolute path without the "./".
        EXPECT_EQ(std::string(error.what()), "Root path '" + (Folder.Path / "file").string() + "' not exist.");
    }
    Folder.Touch("file.zip");
    source.Root = "./file.zip";  // a file is no folder
    EXPECT_THROW(FileCacheCollection(source, "./database.vddb"), std::runtime_error);
    std::filesystem::current_path(cwd);
}

TEST_F(Scan, BadSettingsEndStartUp) {
    Configs::FileSourceConfig nullRoot;
    nullRoot.Root = std::nullopt;
    EXPECT_THROW(FileCacheCollection(nullRoot, "unused"), std::runtime_error);
    Configs::FileSourceConfig emptyVariant;
    emptyVariant.Root = Folder.Path.string();
    emptyVariant.VariantPrefix = "";
    EXPECT_THROW(FileCacheCollection(emptyVariant, "unused"), PatternError);
}

TEST_F(Scan, AnUnreadableFolderEndsStartUp) {
    Folder.Touch("Tool v1.0.zip");
    Folder.Touch("locked/Tool v2.0.zip");
    // Others get read and enter rights here, so the unprivileged child can get as far as the
    // locked folder.
    for (const auto& open : {Folder.Path, Database.Path}) {
        std::filesystem::permissions(open, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
    }
    std::filesystem::permissions(Folder.Path / "locked", std::filesystem::perms::none);
    // Permissions do not bind root, so the scan then runs in a child without its privileges.
    const auto scanThrows = [&] {
        try {
            Open();
            return false;
        } catch (const std::runtime_error& error) {
            // The message has to name the locked folder, so a failure elsewhere does not count as
            // the expected one.
            return std::string(error.what()).find("locked") != std::string::npos;
        }
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(scanThrows());
    } else {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process may no longer change it.
            // _exit then ends the child without running destructors or the rest of the test run; 0
            // means the expected failure, 1 its absence and 2 that the privileges could not be
            // dropped.
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            _exit(!dropped ? 2 : scanThrows() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the scan passed over the unreadable folder";
    }
    std::filesystem::permissions(Folder.Path / "locked", std::filesystem::perms::owner_all);
}

TEST_F(Scan, NamesThatAreNotUtf8AreServedAsTheirBytes) {
    const std::string file = "T\xFFol v1.0.zip";
    Folder.Touch(file);
    auto caches = Open();
    // FF is no part of valid UTF-8 and is compared as it is, while the letters around it still
    // fold.
    EXPECT_EQ(Select(*caches, "t\xFFOL"), std::optional<std::string>(file));
}

TEST_F(Scan, SnapshotsListNamesInOrderOfTheirFirstFile) {
    Folder.Touch("Tool v1.0.zip");
    auto caches = Open();
    ASSERT_TRUE(Select(*caches, "Tool"));
    ASSERT_TRUE(Select(*caches, "TOOL", "1"));
    const auto downloads = caches->GetAllDownloadRecords();
    ASSERT_EQ(downloads.Size(), 1u);
    const auto* record = downloads.Entries()[0].second.Find("Tool v1.0.zip");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Counter, 2u);
    EXPECT_EQ(Select(*caches, "Nothing"), std::nullopt);
}

TEST_F(Scan, CountsSurviveASaveAndTheNextStart) {
    Folder.Touch("Tool v1.0.zip");
    Folder.Touch("Tool v2.0_linux.zip");
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(Database.Path);  // the save writes through "./tmp"
    {
        // The first collection ends with this block, before the next one opens the same database.
        auto caches = Open();
        ASSERT_TRUE(Select(*caches, "Tool", "1"));
        ASSERT_TRUE(Select(*caches, "Tool", "1.0"));
        ASSERT_TRUE(caches->SaveDatabase((Database.Path / "database.vddb").string()));
    }
    Folder.Touch("New.zip");
    auto caches = Open();
    const auto records = caches->CopyRecords();
    std::filesystem::current_path(cwd);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].first, "New::::");  // records of new files come after the loaded ones
    // The two requests, 1 and 1.0, both counted for Tool v1.0.zip; the linux file and the new one
    // stay at 0.
    for (const auto& [key, record] : records) EXPECT_EQ(record.Counter, key == "Tool::1.0::" ? 2u : 0u) << key;
    ASSERT_TRUE(Select(*caches, "tool", "1.0"));
    EXPECT_EQ(caches->GetAllDownloadRecords().Find("Tool")->Find("Tool v1.0.zip")->Counter, 3u);
}

}  // namespace
}  // namespace Valdrome::Caches
