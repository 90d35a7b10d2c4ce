/*
 * Tests how a FileCacheCollection follows a real folder while files are created, removed, renamed
 * and moved. Each test changes the disk and then polls the collection's path table, since the
 * changes arrive on their own time. SetUp starts a collection on an empty folder, and calling
 * Start again replaces it, which forces a fresh scan. Where a change should have no effect, Settle
 * runs first, because a check for an unchanged table would pass before the event had even been
 * read.
 */
#include "cache/FileCacheCollection.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/Poll.hpp"
#include "support/TempFolder.hpp"

namespace Valdrome::Caches {
namespace {

namespace fs = std::filesystem;
using Tests::TempFolder;
using Tests::PollUntil;

// A running collection over a real folder; each change is awaited by polling the tables.
class Watcher : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void Start() {
        // The old collection goes before the new one is built. Assignment alone would construct
        // the new one first, with two alive on the same folder and database file.
        Caches.reset();
        Configs::FileSourceConfig source;
        source.Root = Folder.Path.string();
        Caches = std::make_unique<FileCacheCollection>(source, (Database.Path / "database.vddb").string());
    }
    // An unknown name and a known name without files both give an empty list, so tests that need
    // the difference call Find themselves.
    std::vector<std::string> Paths(const std::string& name = "Tool") const {
        const auto snapshot = Caches->GetAllPaths();
        const auto* paths = snapshot.Find(name);
        return paths ? *paths : std::vector<std::string>{};
    }
    bool Shows(std::vector<std::string> expected, const std::string& name = "Tool") const {
        return PollUntil([&] { return Paths(name) == expected; });
    }
    // A file that the test creates after the change under test: once it shows, every earlier
    // event has been applied, since the watcher applies events in order.
    void Settle() {
        // A new number each time keeps an earlier marker from satisfying the wait. "Marker0.zip"
        // is looked up as "Marker0", without its four-character ending.
        const std::string marker = "Marker" + std::to_string(markers_++) + ".zip";
        Folder.Touch(marker);
        ASSERT_TRUE(PollUntil([&] { return Caches->GetAllPaths().Find(marker.substr(0, marker.size() - 4)) != nullptr; }));
    }
    // Asks for "tool" although most files are called "Tool", so the lookup must ignore case. A
    // successful call also raises the record's counter, which some tests use it for.
    std::optional<std::string> Select(const Text& version = std::nullopt) {
        std::string path;
        if (!Caches->TryGetPath("tool", version, std::nullopt, path)) return std::nullopt;
        return path;
    }

    TempFolder Folder;
    TempFolder Outside;
    // Kept apart from Folder, so that writing the database raises no events in the watched folder.
    TempFolder Database;
    // Declared after the folders and therefore destroyed before them, while they still exist.
    std::unique_ptr<FileCacheCollection> Caches;

private:
    int markers_ = 0;
};

TEST_F(Watcher, CreatedAndDeletedFilesComeAndGo) {
    Folder.Touch("Tool v1.0.zip");
    ASSERT_TRUE(Shows({"Tool v1.0.zip"}));
    Folder.Touch("Tool v2.0.zip");
    ASSERT_TRUE(Shows({"Tool v1.0.zip", "Tool v2.0.zip"}));
    fs::remove(Folder.Path / "Tool v2.0.zip");
    ASSERT_TRUE(Shows({"Tool v1.0.zip"}));
    // The emptied newest version stays and answers for a request without version.
    EXPECT_EQ(Select(), std::nullopt);
    EXPECT_EQ(Select("1.0"), std::optional<std::string>("Tool v1.0.zip"));
    Start();  // a fresh scan no longer knows the emptied version
    EXPECT_EQ(Select(), std::optional<std::string>("Tool v1.0.zip"));
    fs::remove(Folder.Path / "Tool v1.0.zip");
    ASSERT_TRUE(Shows({}));
    EXPECT_NE(Caches->GetAllPaths().Find("Tool"), nullptr);  // a name is never removed
}

TEST_F(Watcher, ADeletionRemovesTheSlotWhicheverFileHoldsIt) {
    Folder.Touch("Tool v1.0.zip");
    ASSERT_TRUE(Shows({"Tool v1.0.zip"}));
    Folder.Touch("Tool v1.0.exe");  // same version and variant: not entered
    Settle();
    ASSERT_EQ(Paths(), std::vector<std::string>{"Tool v1.0.zip"});
    fs::remove(Folder.Path / "Tool v1.0.exe");
    ASSERT_TRUE(Shows({}));
    EXPECT_TRUE(fs::exists(Folder.Path / "Tool v1.0.zip"));
}

TEST_F(Watcher, RenamesWithinTheFolderMoveTheFileToItsNewSlot) {
    Folder.Touch("Tool v1.0.zip");
    ASSERT_TRUE(Shows({"Tool v1.0.zip"}));
    ASSERT_TRUE(Select());
    fs::rename(Folder.Path / "Tool v1.0.zip", Folder.Path / "Tool v1.1.zip");
    ASSERT_TRUE(Shows({"Tool v1.1.zip"}));
    // Only the case changes. The path table still finds the file under "Tool", while the records
    // below keep the two spellings apart.
    fs::rename(Folder.Path / "Tool v1.1.zip", Folder.Path / "tool v1.1.zip");
    ASSERT_TRUE(Shows({"tool v1.1.zip"}));
    ASSERT_TRUE(Select("1.1"));
    // The added ending makes the name one that is not entered, so this rename acts as a deletion.
    fs::rename(Folder.Path / "tool v1.1.zip", Folder.Path / "tool v1.1.zip.bak");
    ASSERT_TRUE(Shows({}));

    // Records outlive their files. Version 1.0 was selected once, "Tool" 1.1 was renamed before
    // any selection, and "tool" 1.1 was selected once.
    std::vector<RecordEntry> records = Caches->CopyRecords();
    std::vector<std::pair<std::string, uint64_t>> counts;
    for (const auto& [key, record] : records) counts.emplace_back(key, record.Counter);
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"Tool::1.0::", 1}, {"Tool::1.1::", 0}, {"tool::1.1::", 1}};
    EXPECT_EQ(counts, expected);
}

TEST_F(Watcher, MovesInAndOutAreCreationsAndDeletions) {
    Outside.Touch("Tool v3.0.zip");
    fs::rename(Outside.Path / "Tool v3.0.zip", Folder.Path / "Tool v3.0.zip");
    ASSERT_TRUE(Shows({"Tool v3.0.zip"}));
    fs::rename(Folder.Path / "Tool v3.0.zip", Outside.Path / "Tool v3.0.zip");
    ASSERT_TRUE(Shows({}));
    // A move out followed by other events still counts as a deletion, in its place.
    Folder.Touch("Tool v4.0.zip");
    ASSERT_TRUE(Shows({"Tool v4.0.zip"}));
    fs::rename(Folder.Path / "Tool v4.0.zip", Outside.Path / "Tool v4.0.zip");
    // The .exe needs the slot that the .zip held. If the move out were applied after this
    // creation, the .exe would be refused or its slot cleared.
    Folder.Touch("Tool v4.0.exe");
    ASSERT_TRUE(Shows({"Tool v4.0.exe"}));
}

TEST_F(Watcher, AFileWrittenUnderATemporaryNameArrivesWithItsRename) {
    Folder.Touch("Tool v5.0.zip.part");
    Settle();
    EXPECT_EQ(Paths(), std::vector<std::string>{});
    // The old name was never entered, so the rename has nothing to move and must act as a
    // creation.
    fs::rename(Folder.Path / "Tool v5.0.zip.part", Folder.Path / "Tool v5.0.zip");
    ASSERT_TRUE(Shows({"Tool v5.0.zip"}));
}

TEST_F(Watcher, AReturningFileGetsItsOldRecordBack) {
    Folder.Touch("Tool v1.0.zip");
    ASSERT_TRUE(Shows({"Tool v1.0.zip"}));
    ASSERT_TRUE(Select());
    fs::remove(Folder.Path / "Tool v1.0.zip");
    ASSERT_TRUE(Shows({}));
    Folder.Touch("Tool v1.0.zip");
    ASSERT_TRUE(Shows({"Tool v1.0.zip"}));
    ASSERT_TRUE(Select());
    const auto records = Caches->CopyRecords();
    // One record, not two: the returning file has the same key, so its counter goes on from 1 to
    // 2.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second.Counter, 2u);
}

TEST_F(Watcher, SubFoldersAndFolderNamesAreNotFollowed) {
    Folder.Touch("sub/Tool v1.0.zip");
    Start();  // the scan sees the sub-folder
    ASSERT_EQ(Paths("sub/Tool"), std::vector<std::string>{"sub/Tool v1.0.zip"});
    // None of these four changes may reach the table: two happen inside the sub-folder, and two
    // give a folder a name that would parse as a file.
    fs::remove(Folder.Path / "sub/Tool v1.0.zip");
    Folder.Touch("sub/Tool v2.0.zip");
    fs::create_directory(Folder.Path / "Tool v9.0.zip");
    fs::rename(Folder.Path / "sub", Folder.Path / "Tool v8.0.zip");
    Settle();
    // The deleted file is still listed, as only the scan looks into sub-folders.
    EXPECT_EQ(Paths("sub/Tool"), std::vector<std::string>{"sub/Tool v1.0.zip"});
    EXPECT_EQ(Paths(), std::vector<std::string>{});
}

TEST_F(Watcher, FilesOutsideTheGrammarLeaveNoTrace) {
    Folder.Touch("Tool vX.zip");
    Folder.Touch("notes.txt");
    Settle();
    // Stronger than an empty list: the name itself was not entered.
    EXPECT_EQ(Caches->GetAllPaths().Find("Tool"), nullptr);
    EXPECT_EQ(Caches->CopyRecords().size(), 1u);  // the marker's
}

}  // namespace
}  // namespace Valdrome::Caches
