/*
 * Exercises FileResult on real files in a temporary folder: which paths it opens, what Execute
 * writes into the context, and how date headers change the answer. Each sample file gets a fixed
 * write time, so Last-Modified can be compared as text. Execute leaves the content as an open
 * descriptor and a length in the context, not in Body, and the tests read the bytes back from that
 * descriptor.
 */
#include "endpoints/FileResult.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cache/support/TempFolder.hpp"

namespace Valdrome::Routes {
namespace {

namespace fs = std::filesystem;

// These two constants name the same moment and must change together.
constexpr time_t FileSeconds = 1'700'000'000;
constexpr const char* FileDate = "Tue, 14 Nov 2023 22:13:20 GMT";

class FileResultTest : public ::testing::Test {
protected:
    // Must stay declared before folder_, which is a reference into it: members are initialised in
    // the order of their declaration.
    Tests::TempFolder temp_;
    const fs::path& folder_ = temp_.Path;

    // A file with the fixed write time (and a fraction that Last-Modified drops).
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = (folder_ / name).string();
        // The unnamed stream closes at the end of this statement, so its write is finished before
        // the time is set below; a later write would replace that time.
        std::ofstream(path, std::ios::binary) << content;
        const timespec times[2] = {{FileSeconds, 999'999'999}, {FileSeconds, 999'999'999}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    // Reads from offset 0 whatever the descriptor's position is, and leaves that position alone. A
    // file shorter than length fails the expectation.
    static std::string ReadAll(int fd, uint64_t length) {
        std::string bytes(length, '\0');
        EXPECT_EQ(::pread(fd, bytes.data(), length, 0), static_cast<ssize_t>(length));
        return bytes;
    }

    static Platform::HttpContext Request(std::vector<Platform::RequestHeader> headers = {}) {
        Platform::HttpContext context;
        context.Method = "GET";
        context.Headers = std::move(headers);
        return context;
    }
};

TEST_F(FileResultTest, OpensOnlyRegularFiles) {
    EXPECT_EQ(FileResult::Open((folder_ / "missing.zip").string(), "missing.zip"), nullptr);
    fs::create_directory(folder_ / "folder.zip");
    EXPECT_EQ(FileResult::Open((folder_ / "folder.zip").string(), "folder.zip"), nullptr);
    // A named pipe must not hold the thread that opens it.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.zip").c_str(), 0600), 0);
    EXPECT_EQ(FileResult::Open((folder_ / "pipe.zip").string(), "pipe.zip"), nullptr);

    const auto result = FileResult::Open(Write("Tool v1.0.zip", "12345"), "Tool v1.0.zip");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Length(), 5u);
    EXPECT_EQ(result->LastModified(), FileSeconds);
}

// Links are followed, so a link counts as what it points to and a dangling one as nothing.
// "Tool.zip/x" uses a regular file as if it were a folder, which must give false and not an error.
TEST_F(FileResultTest, TellsRegularFilesFromTheRest) {
    const std::string file = Write("Tool.zip", "x");
    fs::create_directory(folder_ / "folder.zip");
    ASSERT_EQ(::mkfifo((folder_ / "pipe.zip").c_str(), 0600), 0);
    fs::create_symlink(file, folder_ / "link.zip");
    fs::create_symlink(folder_ / "missing.zip", folder_ / "dangling.zip");
    const struct {
        const char* Name;
        bool Regular;
    } cases[] = {{"Tool.zip", true},  {"link.zip", true},     {"folder.zip", false}, {"pipe.zip", false},
                 {"missing.zip", false}, {"dangling.zip", false}, {"Tool.zip/x", false}};
    for (const auto& c : cases) EXPECT_EQ(FileResult::IsRegularFile((folder_ / c.Name).string()), c.Regular) << c.Name;
}

TEST_F(FileResultTest, SendsTheWholeFileAsAnAttachment) {
    // The second argument alone decides the name sent to the client: the file lies directly in the
    // folder, yet the header says "sub/Tool v1.0.zip". In the filename* form the slash and the
    // space become %2F and %20.
    auto result = FileResult::Open(Write("Tool v1.0.zip", "zip bytes"), "sub/Tool v1.0.zip");
    ASSERT_NE(result, nullptr);
    // The If-Range date matches the file, so a server that supports ranges would answer 206 with
    // two bytes. Here the range is ignored: status 200 and all nine bytes.
    auto context = Request({{"Range", "bytes=0-1"}, {"If-Range", FileDate}});
    result->Execute(context);
    EXPECT_EQ(context.Status, 200);
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/octet-stream"},
        {"Last-Modified", FileDate},
        {"Content-Disposition", "attachment; filename=\"sub/Tool v1.0.zip\"; filename*=UTF-8''sub%2FTool%20v1.0.zip"},
    };
    // Compares the whole list, so the order of the headers counts and an additional one fails the
    // test.
    EXPECT_EQ(context.ResponseHeaders, headers);
    EXPECT_EQ(context.Body, "");
    ASSERT_TRUE(context.File);
    EXPECT_EQ(context.FileLength, 9u);
    EXPECT_EQ(ReadAll(context.File.Get(), context.FileLength), "zip bytes");
}

// What is checked is what is sent: replacing or deleting the path afterwards changes nothing.
TEST_F(FileResultTest, SendsTheFileThatWasOpened) {
    const std::string path = Write("Tool.zip", "first");
    auto result = FileResult::Open(path, "Tool.zip");
    ASSERT_NE(result, nullptr);
    const std::string replacement = Write("next.zip", "second, longer");
    // The rename points the path at another file, while the descriptor opened before still refers
    // to the old one. Hence 5 bytes, "first", and not the 14 of the replacement.
    fs::rename(replacement, path);
    auto context = Request();
    result->Execute(context);
    ASSERT_TRUE(context.File);
    EXPECT_EQ(context.FileLength, 5u);
    EXPECT_EQ(ReadAll(context.File.Get(), context.FileLength), "first");

    auto deleted = FileResult::Open(path, "Tool.zip");
    ASSERT_NE(deleted, nullptr);
    // An unlinked file keeps its content for as long as a descriptor to it is open.
    fs::remove(path);
    auto second = Request();
    deleted->Execute(second);
    EXPECT_EQ(second.Status, 200);
    EXPECT_EQ(ReadAll(second.File.Get(), second.FileLength), "second, longer");
}

TEST_F(FileResultTest, AnswersPreconditionsWithTheDateAlone) {
    // The third row's date is one second before the file's time, so the file was modified since
    // and the answer is 412. In the last row If-Modified-Since alone would give 304, but the
    // failed If-Unmodified-Since wins.
    const struct {
        const char* Case;
        std::vector<Platform::RequestHeader> Headers;
        int Status;
    } cases[] = {
        {"not modified", {{"If-Modified-Since", FileDate}}, 304},
        {"not modified, header on two lines joined", {{"If-Modified-Since", FileDate}, {"If-Modified-Since", ""}}, 304},
        {"precondition failed", {{"If-Unmodified-Since", "Tue, 14 Nov 2023 22:13:19 GMT"}}, 412},
        {"precondition failed first",
         {{"If-Modified-Since", FileDate}, {"If-Unmodified-Since", "Mon, 13 Nov 2023 00:00:00 GMT"}},
         412},
    };
    for (const auto& c : cases) {
        // The file is written anew for each row, and Write gives it the same time again, so the
        // rows don't depend on each other.
        auto result = FileResult::Open(Write("Tool.zip", "bytes"), "Tool.zip");
        ASSERT_NE(result, nullptr);
        auto context = Request(c.Headers);
        result->Execute(context);
        EXPECT_EQ(context.Status, c.Status) << c.Case;
        // Both 304 and 412 carry Last-Modified only: no content type, no disposition and no file.
        const std::vector<std::pair<std::string, std::string>> headers = {{"Last-Modified", FileDate}};
        EXPECT_EQ(context.ResponseHeaders, headers) << c.Case;
        EXPECT_FALSE(context.File) << c.Case;
        EXPECT_EQ(context.Body, "") << c.Case;
    }
}

}  // namespace
}  // namespace Valdrome::Routes
