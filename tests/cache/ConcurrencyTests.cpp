/*
 * Puts load on the file cache and on its name table lock from several threads, and checks that no
 * count is lost and no half-finished write is seen. In the cache test, selector threads count up
 * one record while one thread changes the served folder and another takes snapshots. In the lock
 * test, writers change a pair of plain integers that readers compare. Worker threads report
 * through atomic counters, which the main thread checks after joining them.
 */
#include "cache/FileCacheCollection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "cache/NameTableLock.hpp"
#include "support/TempFolder.hpp"

namespace Valdrome::Caches {
namespace {

namespace fs = std::filesystem;
using Tests::TempFolder;

// Returns 0 for a missing key, so a record that vanished after being counted would look to the
// reader thread like a falling count.
uint64_t CounterOf(const FileCacheCollection& caches, const std::string& key) {
    for (const auto& [k, record] : caches.CopyRecords()) {
        if (k == key) return record.Counter;
    }
    return 0;
}

TEST(FileCacheConcurrency, EverySelectionCountsWhileTheFolderChanges) {
    constexpr int Threads = 8;
    constexpr int SelectionsPerThread = 100'000;
    TempFolder folder;
    TempFolder database;
    folder.Touch("Tool v1.0_windows.zip");
    Configs::FileSourceConfig source;
    source.Root = folder.Path.string();
    FileCacheCollection caches(source, (database.Path / "database.vddb").string());

    std::atomic<bool> selecting = true;
    std::atomic<int> failures = 0;
    // Other files of the same name and of other names come, move and go meanwhile.
    std::thread changer([&] {
        for (int round = 0; selecting; ++round) {
            const std::string name = "Other" + std::to_string(round % 7);
            const auto created = folder.Touch(name + " v1." + std::to_string(round % 5) + ".zip");
            const auto renamed = folder.Path / (name + " v2." + std::to_string(round % 3) + "_linux.zip");
            fs::rename(created, renamed);
            // Shares the name Tool but has a version from 0.0 to 0.3, so it is no right answer to
            // a request for 1.0.
            const auto sibling = folder.Touch("Tool v0." + std::to_string(round % 4) + ".zip");
            fs::remove(renamed);
            fs::remove(sibling);
        }
    });
    // Readers of the whole table see counts that only grow.
    std::thread reader([&] {
        uint64_t last = 0;
        while (selecting) {
            const uint64_t now = CounterOf(caches, "Tool::1.0::windows");
            if (now < last) ++failures;
            last = now;
            const auto downloads = caches.GetAllDownloadRecords();
            if (!downloads.Find("Tool")) ++failures;
        }
    });
    std::vector<std::thread> selectors;
    for (int t = 0; t < Threads; ++t) {
        selectors.emplace_back([&] {
            std::string path;
            for (int i = 0; i < SelectionsPerThread; ++i) {
                if (!caches.TryGetPath("TOOL", "1.0", "windows", path) || path != "Tool v1.0_windows.zip") ++failures;
            }
        });
    }
    for (auto& selector : selectors) selector.join();
    // Cleared after the selectors have finished, so both helpers run through the whole load;
    // joining them before this would wait for ever.
    selecting = false;
    changer.join();
    reader.join();

    EXPECT_EQ(failures, 0);
    // Eight threads times 100,000 selections make 800,000, so a single lost increment fails here.
    EXPECT_EQ(CounterOf(caches, "Tool::1.0::windows"), uint64_t{Threads} * SelectionsPerThread);
    const auto downloads = caches.GetAllDownloadRecords();
    EXPECT_EQ(downloads.Find("Tool")->Find("Tool v1.0_windows.zip")->Counter, uint64_t{Threads} * SelectionsPerThread);
}

TEST(NameTableLockTest, AWriterExcludesEveryReaderAndEveryOtherWriter) {
    NameTableLock lock;
    // Being plain integers, they depend on the lock alone for ordering between threads.
    uint64_t first = 0, second = 0;  // equal whenever no writer holds the lock
    std::atomic<bool> writing = true;
    std::atomic<int> torn = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            while (writing) {
                const std::shared_lock shared(lock);
                if (first != second) ++torn;
            }
        });
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 20'000; ++i) {
                const std::unique_lock exclusive(lock);
                ++first;
                std::this_thread::yield();  // a reader let in now would see the two differ
                ++second;
            }
        });
    for (auto& writer : writers) writer.join();
    writing = false;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn, 0);
    // Two writers add 20,000 each; two writers inside at once could lose increments and end lower.
    EXPECT_EQ(first, 40'000u);
    EXPECT_EQ(second, 40'000u);
}

}  // namespace
}  // namespace Valdrome::Caches
