/*
 * Checks that OpenFileCache reuses the descriptor of an unchanged file, yet never gives out
 * content that the path no longer has. The tests observe this from outside, by comparing
 * descriptor numbers and inodes and by counting the process's open descriptors. An opened file
 * that a caller holds must stay usable whatever the cache does meanwhile.
 */
#include "endpoints/OpenFileCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cache/support/TempFolder.hpp"

namespace Valdrome::Routes {
namespace {

namespace fs = std::filesystem;

class OpenFileCacheTest : public ::testing::Test {
protected:
    Tests::TempFolder temp_;
    // Built with true, it keeps descriptors; the last test builds its own with false.
    OpenFileCache cache_{true};

    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = (temp_.Path / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }
    static std::string Read(const OpenedFile& opened) {
        std::string bytes(opened.Length, '\0');
        EXPECT_EQ(::pread(opened.File.Get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        return bytes;
    }
    // Listing the folder opens a descriptor of its own, which is counted in each call, so only
    // differences between two calls mean anything.
    static size_t OpenDescriptors() {
        return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }
};

TEST_F(OpenFileCacheTest, AFileServedAgainKeepsItsDescriptor) {
    const auto path = Write("Tool.zip", "first");
    const auto first = cache_.Open(path);
    ASSERT_TRUE(first);
    const auto again = cache_.Open(path);
    ASSERT_TRUE(again);
    // Equal numbers prove reuse only because first is still held: a number in use can't be given
    // to a newly opened file.
    EXPECT_EQ(again->File.Get(), first->File.Get());
    EXPECT_EQ(Read(*again), "first");
}

// Whatever happened to the path since, the cache gives what a descriptor opened now would give.
TEST_F(OpenFileCacheTest, GivesWhatAFileOpenedNowWouldGive) {
    // The mode change leaves the content alone and still costs a new descriptor, so equal content
    // is not enough for reuse. The last two rows replace the file with something that exists but
    // is not a regular file, which counts as no file.
    const struct {
        const char* Case;
        void (*Change)(const std::string& path, const fs::path& folder);
        std::optional<std::string> Content;  // nothing: no file to send
        bool SameDescriptor;
    } cases[] = {
        {"unchanged", [](const std::string&, const fs::path&) {}, "first", true},
        {"replaced by a rename",
         [](const std::string& path, const fs::path& folder) {
             // Written beside the path and then renamed over it, so the path refers to another
             // inode while the old file stays intact.
             std::ofstream(folder / "next", std::ios::binary) << "second, longer";
             fs::rename(folder / "next", path);
         },
         "second, longer", false},
        {"written anew in place",
         [](const std::string& path, const fs::path&) { std::ofstream(path, std::ios::binary | std::ios::trunc) << "third!"; },
         "third!", false},  // a write changes the change time too
        {"its mode changed", [](const std::string& path, const fs::path&) { ::chmod(path.c_str(), 0640); }, "first", false},
        {"deleted", [](const std::string& path, const fs::path&) { fs::remove(path); }, std::nullopt, false},
        {"a folder in its place",
         [](const std::string& path, const fs::path&) {
             fs::remove(path);
             fs::create_directory(path);
         },
         std::nullopt, false},
        {"a named pipe in its place",
         [](const std::string& path, const fs::path&) {
             fs::remove(path);
             ::mkfifo(path.c_str(), 0600);
         },
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Each row has its own path, so nothing kept for an earlier row can answer for it.
        const auto path = Write(std::string(c.Case) + ".zip", "first");
        const auto before = cache_.Open(path);  // held, as an answer under way holds it
        ASSERT_TRUE(before);
        struct stat opened {};
        // Notes which file the descriptor refers to before the change.
        ASSERT_EQ(::fstat(before->File.Get(), &opened), 0);
        c.Change(path, temp_.Path);
        const auto after = cache_.Open(path);
        ASSERT_EQ(after.has_value(), c.Content.has_value());
        if (after) {
            EXPECT_EQ(Read(*after), *c.Content);
            EXPECT_EQ(after->File.Get() == before->File.Get(), c.SameDescriptor);
        }
        struct stat still {};
        EXPECT_EQ(::fstat(before->File.Get(), &still), 0);
        // A successful fstat alone proves little, since a closed number may have been given to
        // another file; the same inode shows that it is still the one opened.
        EXPECT_EQ(still.st_ino, opened.st_ino) << "the answer's descriptor was closed";
    }
}

TEST_F(OpenFileCacheTest, KeepsAFewDescriptorsOnly) {
    const size_t before = OpenDescriptors();
    // Each result is dropped at once, so the descriptors that remain open are those the cache
    // holds: Capacity of them after three times as many files.
    for (size_t i = 0; i < 3 * OpenFileCache::Capacity; ++i)
        ASSERT_TRUE(cache_.Open(Write("File" + std::to_string(i) + ".zip", "x")));
    EXPECT_EQ(OpenDescriptors(), before + OpenFileCache::Capacity);
}

TEST_F(OpenFileCacheTest, ACacheThatKeepsNothingOpensEachTimeAnew) {
    OpenFileCache opener(false);
    const size_t before = OpenDescriptors();
    const auto path = Write("Tool.zip", "bytes");
    auto first = opener.Open(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(Read(*first), "bytes");
    // Gives up the only holder; with nothing kept, the count must fall back to where it began.
    first.reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace Valdrome::Routes
