// The download records through the real binary: saved by the command and at shutdown,
// carried over a restart, and a database that does not read stops the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {

// Runs the real server with one product zip in its folder, counts downloads over HTTP and checks
// how those counts reach and leave the database file. Files passed in the options let a test plant
// a database or a held temporary file before the start. The helpers download the product and read
// the listing back as text, so the tests compare exact JSON fragments. The first test hands the
// bytes written by one process to a second one, which makes the order of download, save, stop and
// restart matter.
constexpr const char* Tool = "file/Tool v1.0_windows.zip";
constexpr const char* Saved = R"({"Command":"SaveDatabase","Success":true,"Message":null})";
constexpr const char* NotSaved = R"({"Command":"SaveDatabase","Success":false,"Message":null})";

// The extra files go in after the product, so a caller can place a database or a tmp file in the
// folder before the server runs.
ServerOptions WithTool(std::vector<std::pair<std::string, std::string>> more = {}) {
    ServerOptions options;
    options.Files = {{Tool, "zip bytes"}};
    options.Files.insert(options.Files.end(), more.begin(), more.end());
    return options;
}

// The assertions return from this helper only, so a failed download does not end the calling test;
// the count checked later would then be short as well.
void Download(HttpClient& client, int times) {
    for (int i = 0; i < times; ++i) {
        const auto answer = client.Get("/f/Tool");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->Status, 200);
    }
}

std::string Downloads(HttpClient& client) {
    const auto answer = client.Get("/s/downloads");
    // No answer becomes an empty text, in which a search finds nothing, so the expectation fails
    // instead of an empty optional being read.
    return answer ? answer->Body : "";
}

// The closing comma ends the number: a search for 3 must not be satisfied by 30 or 31.
std::string CounterText(int n) { return "\"Tool v1.0_windows.zip\":{\"Counter\":" + std::to_string(n) + ","; }

TEST(DatabaseE2e, CountsSurviveTheSaveCommandShutdownAndARestart) {
    std::string database;
    {
        ServerProcess server(WithTool());
        ASSERT_TRUE(server.Start()) << server.Stderr();
        HttpClient client(server.Port());
        Download(client, 2);
        const auto save = client.Get("/c/save");
        ASSERT_TRUE(save);
        EXPECT_EQ(save->Body, Saved);
        EXPECT_TRUE(server.Exists("database.vddb"));
        // The first save has no earlier database to keep, so no backup may appear, and the
        // temporary file must be gone once the save has answered.
        EXPECT_FALSE(server.Exists("database.vddb.bak"));
        EXPECT_FALSE(server.Exists("tmp"));
        // This third download comes after the save command, so only the save at shutdown can bring
        // the stored count from 2 to 3.
        Download(client, 1);
        EXPECT_EQ(server.Stop(SIGINT), 0) << server.Stderr();
        EXPECT_TRUE(server.Exists("database.vddb.bak")) << "the shutdown save replaced the first one";
        database = server.ReadFile("database.vddb");
        // The start of a gzip file is expected: the two magic bytes, then method 8 for deflate.
        // The length is passed explicitly because the literal holds zero bytes, at which the
        // string would otherwise end.
        EXPECT_EQ(database.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0A", 10));
    }
    ServerProcess restarted(WithTool({{"database.vddb", database}}));
    ASSERT_TRUE(restarted.Start()) << restarted.Stderr();
    HttpClient client(restarted.Port());
    EXPECT_NE(Downloads(client).find(CounterText(3)), std::string::npos) << Downloads(client);
    // One more download must give 4, which shows that counting goes on from the loaded 3 and does
    // not begin again at 1.
    Download(client, 1);
    EXPECT_NE(Downloads(client).find(CounterText(4)), std::string::npos);
}

TEST(DatabaseE2e, ADatabaseThatDoesNotReadStopsTheStartAndStaysAsItWas) {
    // The planted database is plain JSON text without gzip around it, so it fails as a file format
    // although the JSON is well formed.
    ServerProcess server(WithTool({{"database.vddb", "{\"Tool::1.0::windows\":{\"Counter\":1}}"}}));
    EXPECT_FALSE(server.Start());
    EXPECT_NE(server.ExitCode(), 0);
    EXPECT_NE(server.Stderr().find("database"), std::string::npos) << server.Stderr();
    EXPECT_EQ(server.ReadFile("database.vddb"), "{\"Tool::1.0::windows\":{\"Counter\":1}}");
    EXPECT_FALSE(server.Exists("tmp"));
}

TEST(DatabaseE2e, ASaveWhileTheTemporaryFileIsHeldAnswersFalse) {
    ServerProcess server(WithTool({{"tmp", "another save's file"}}));
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    Download(client, 1);
    const std::string tmp = (server.Folder() / "tmp").string();
    const int fd = ::open(tmp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file description, so the lock taken here through the test's own
    // descriptor conflicts with one the server process tries to take on the same file.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto refused = client.Get("/c/save");
    ASSERT_TRUE(refused);
    // A refused save is still answered with status 200; only the Success member of the body tells
    // the caller that it failed.
    EXPECT_EQ(refused->Status, 200);
    EXPECT_EQ(refused->Body, NotSaved);
    // The old content must survive, so a save may not truncate the file before it holds the lock.
    EXPECT_EQ(server.ReadFile("tmp"), "another save's file");
    EXPECT_FALSE(server.Exists("database.vddb"));
    EXPECT_NE(server.Stdout().find("is in use by another save"), std::string::npos) << server.Stdout();
    ::close(fd);

    // With the descriptor closed the lock is gone, and the same request succeeds although the tmp
    // file was left lying there: the lock blocks a save, not the file's existence.
    const auto saved = client.Get("/c/save");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Body, Saved);
    ASSERT_TRUE(client.Get("/c/flush"));
    // Both outcomes leave a trace line, False from the refused save and True from the later one;
    // the flush above brings them out to the file.
    EXPECT_TRUE(server.WaitForFileText(ServerProcess::LogPath("log.log"), "] Global TRACE SaveDatabase=False"));
    EXPECT_TRUE(server.WaitForFileText(ServerProcess::LogPath("log.log"), "] Global TRACE SaveDatabase=True"));
}

}  // namespace
}  // namespace Valdrome::E2e
