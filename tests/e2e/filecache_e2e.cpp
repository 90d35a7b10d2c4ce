// The file caches through the real binary: the served folder followed while the service runs,
// names that are not UTF-8 in the status list, and settings that leave no grammar to build.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls the answer until the test accepts it (bounded).
bool WaitForAnswer(HttpClient& client, const std::string& target, const std::function<bool(const HttpResponse&)>& accept) {
    // A request without an answer counts as "not yet", so accept is called only with a real
    // response.
    return Tests::PollUntil([&] {
        const auto answer = client.Get(target);
        return answer && accept(*answer);
    });
}

// The temporary stream is closed at the end of the statement, so the content has reached the file
// before the caller goes on.
void Write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Gives each test a server and folder of its own, holding version 1.0 of the same name at the top
// and in a subfolder. TearDown runs even after a failed test body, and makes a clean exit on
// SIGTERM part of every test here.
class FolderFollowed : public ::testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        options.Files = {{"file/Tool v1.0.zip", "one"}, {"file/sub/Tool v1.0.zip", "sub one"}};
        server = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server->Start()) << server->Stderr();
        served = server->Folder() / "file";
    }
    void TearDown() override { EXPECT_EQ(server->Stop(SIGTERM), 0); }

    std::unique_ptr<ServerProcess> server;
    fs::path served;
};

TEST_F(FolderFollowed, NewRenamedAndDeletedFilesAreServedAsTheyChange) {
    HttpClient client(server->Port());
    // Written under another extension and then renamed, so the .zip name appears only with its
    // full content.
    Write(served / "Tool v2.0.zip.part", "two");
    fs::rename(served / "Tool v2.0.zip.part", served / "Tool v2.0.zip");
    ASSERT_TRUE(WaitForAnswer(client, "/f/tool", [](const auto& a) { return a.Status == 200 && a.Body == "two"; }));

    fs::rename(served / "Tool v2.0.zip", served / "Tool v2.1.zip");
    // Both halves of the rename must show in the same answer: the new name listed and the old one
    // gone.
    ASSERT_TRUE(WaitForAnswer(client, "/s/files", [](const auto& a) {
        return a.Body.find("\"Tool v2.1.zip\"") != std::string::npos && a.Body.find("\"Tool v2.0.zip\"") == std::string::npos;
    }));
    // The emptied 2.0 stays and is not newest; 2.1 now is.
    const auto newest = client.Get("/f/Tool");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->Body, "two");

    fs::remove(served / "Tool v2.1.zip");
    // The bare name gives 404 although 1.0 is still there: the newest known version is the emptied
    // 2.1, and there is no fall back to an older one. Asking for v=1 still reaches it.
    ASSERT_TRUE(WaitForAnswer(client, "/f/Tool", [](const auto& a) { return a.Status == 404; }));
    const auto older = client.Get("/f/Tool?v=1");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->Status, 200);
    EXPECT_EQ(older->Body, "one");
}

TEST_F(FolderFollowed, SubFoldersAreScannedOnceAndNotFollowed) {
    HttpClient client(server->Port());
    // The encoded slash keeps folder and name in one path segment; the different letter case must
    // not matter.
    const auto scanned = client.Get("/f/SUB%2Ftool");
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->Status, 200);
    EXPECT_EQ(scanned->Body, "sub one");

    Write(served / "sub" / "Tool v3.0.zip", "sub three");
    Write(served / "Marker.zip", "marker");  // applied after everything before it
    // Once the marker is served, the change in the subfolder has had its turn. Without this wait,
    // "sub one" below could just mean that the server had not looked yet.
    ASSERT_TRUE(WaitForAnswer(client, "/f/Marker", [](const auto& a) { return a.Status == 200; }));
    const auto later = client.Get("/f/sub%2FTool");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Body, "sub one");
}

TEST(FileCacheNames, ANameThatIsNotUtf8IsListedWithReplacementCharacters) {
    ServerOptions options;
    // The byte 0xFF cannot occur in UTF-8. The escape ends before the "o", which is not a hex
    // digit.
    options.Files = {{"file/T\xFFol v1.0.zip", "bytes"}, {"file/Tool v1.0.zip", "tool"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    const auto files = client.Get("/s/files");
    ASSERT_TRUE(files);
    EXPECT_NE(files->Body.find(R"("T\uFFFDol":["T\uFFFDol v1.0.zip"])"), std::string::npos) << files->Body;
    // The other name is not disturbed by its neighbour.
    const auto tool = client.Get("/f/tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->Body, "tool");
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

struct BadSource {
    const char* Name;
    const char* Config;
    // A fragment to be found in the standard error output, not the whole line.
    const char* Message;
};

// Shown by the test listing in place of the case's raw bytes.
void PrintTo(const BadSource& source, std::ostream* out) { *out << source.Name; }

class FileSourceFailure : public ::testing::TestWithParam<BadSource> {};

// Start must report failure and the process must also end by itself with a non-zero code; the
// absent database shows that no save took place on the way out.
TEST_P(FileSourceFailure, EndsStartUpBeforeListening) {
    const auto& bad = GetParam();
    ServerOptions options;
    options.ConfigJson = bad.Config;
    ServerProcess server(options);
    EXPECT_FALSE(server.Start());
    const auto code = server.WaitExit(20s);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_NE(server.Stderr().find(bad.Message), std::string::npos) << server.Stderr();
    EXPECT_FALSE(server.Exists("database.vddb"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FileSourceFailure,
    ::testing::Values(
        BadSource{"RootMissing", R"({"FileSource":{"Root":"./nothing"}})", "/nothing' not exist."},
        BadSource{"RootNull", R"({"FileSource":{"Root":null}})", "Root"},
        BadSource{"EmptyVariantPrefix", R"({"FileSource":{"VariantPrefix":""}})", "VariantPrefix"},
        BadSource{"ReverseRange", R"({"FileSource":{"VersionPrefix":"v-"}})", "cannot be built"},
        BadSource{"NullExtension", R"({"FileSource":{"ExtensionNames":["zip",null]}})", "ExtensionNames"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace Valdrome::E2e
