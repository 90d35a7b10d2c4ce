// The configuration file as an operator writes it: encodings, foreign and repeated keys,
// objects and lists replaced whole, and the escaping of the answers.
#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {

struct Server {
    explicit Server(ServerOptions options) : Process(std::move(options)) {}
    ServerProcess Process;
    bool Started() {
        const bool started = Process.Start();
        EXPECT_TRUE(started) << Process.Stderr();
        return started;
    }
};

TEST(ConfigFile, ByteOrderMarkForeignCaseAndRepeatedKeys) {
    // The mark is skipped, allowResponseRootPath is no member, and the later AllowRobot wins.
    Server server({.ConfigJson = "\xEF\xBB\xBF{\"allowResponseRootPath\":false,\"AllowRobot\":true,\"AllowRobot\":false}"});
    ASSERT_TRUE(server.Started());
    HttpClient client(server.Process.Port());
    EXPECT_EQ(client.Get("/")->Status, 200);
    const auto robots = client.Get("/robot.txt");
    ASSERT_TRUE(robots);
    EXPECT_EQ(robots->Status, 200);
    EXPECT_EQ(robots->Body, "User-agent: * \nDisallow: /");
}

TEST(ConfigFile, FileSourceIsReplacedWhole) {
    // Only zip stays an extension; the other members keep their defaults (" v", "_", "./file").
    Server server({.ConfigJson = R"({"FileSource":{"ExtensionNames":["zip"],"DefaultVariants":["linux"]}})",
                   .Files = {{"file/Tool v1.0_linux.zip", "one"}, {"file/Tool v2.0_linux.7z", "two"}}});
    ASSERT_TRUE(server.Started());
    HttpClient client(server.Process.Port());
    const auto answer = client.Get("/f/Tool");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Body, "one");
    EXPECT_EQ(client.Get("/f/Tool?v=2.0")->Status, 404);
}

TEST(ConfigFile, RootAloneMovesTheServedFolder) {
    Server server({.ConfigJson = R"({"FileSource":{"Root":"./other","root":"./file"}})",
                   .Files = {{"other/Tool v1.0_windows.zip", "other"}, {"file/Tool v1.0_windows.zip", "file"}}});
    ASSERT_TRUE(server.Started());
    HttpClient client(server.Process.Port());
    const auto answer = client.Get("/Tool");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Body, "other");
}

TEST(ConfigFile, AnswersUseTheRelaxedEscaping) {
    Server server({.Files = {{"file/Caf\u00E9&<Co> v1.0.zip", "x"}}});
    ASSERT_TRUE(server.Started());
    HttpClient client(server.Process.Port());
    const auto files = client.Get("/s/files");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Status, 200);
    EXPECT_NE(files->Body.find("\"Caf\u00E9&<Co> v1.0.zip\""), std::string::npos) << files->Body;
}

}  // namespace
}  // namespace Valdrome::E2e
