// The api log's response line is written when the answer is complete: after its last byte has
// gone to the socket, when the client has left, or when the shutdown's drain ends it. A reader
// with a small receive window stops taking bytes to hold a 64 MiB download in the middle.
#include <csignal>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {

using namespace std::chrono_literals;

constexpr size_t BigSize = 64u << 20;
constexpr const char* BigRequestLine = " GET http://localhost/f/Big\r\n";
constexpr const char* BigResponseLine = " GET /f/Big returns ";

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class ResponseLine : public ::testing::Test {
protected:
    void StartServer(std::vector<std::pair<std::string, std::string>> environment = {}) {
        ServerOptions options;
        options.Files = {{"file/Big v1.0_windows.zip", std::string(BigSize, 'x')}};
        // No reader is cut off for being slow while a test holds it.
        environment.emplace_back("VALDROME_MIN_RESPONSE_RATE", "0");
        options.Environment = std::move(environment);
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->Start()) << server_->Stderr();
        other_ = std::make_unique<HttpClient>(server_->Port());
    }

    // A reader that has asked for the big file, had its first bytes and takes no more: the
    // server is in the middle of its answer. Its request line is flushed out, and no response
    // line has been written for it.
    std::unique_ptr<HttpClient> StalledDownload() {
        auto reader = std::make_unique<HttpClient>(server_->Port(), "127.0.0.1", 4096);
        EXPECT_TRUE(reader->Send(HttpClient::Format("GET", "/f/Big")));
        EXPECT_TRUE(reader->WaitReceived(1));
        EXPECT_TRUE(other_->Get("/c/flush"));
        const std::string log = ApiLog();
        EXPECT_EQ(Count(log, BigRequestLine), 1u) << log;
        EXPECT_EQ(Count(log, BigResponseLine), 0u) << log;
        return reader;
    }

    std::string ApiLog() const { return server_->ReadFile(ServerProcess::LogPath("api.log")); }

    // Flushes the logs until api.log holds the text; false when it does not come (bounded).
    bool FlushedApiLogHas(const std::string& text) {
        bool answered = true;
        return Tests::PollUntil([&] {
                   answered = other_->Get("/c/flush").has_value();
                   return !answered || ApiLog().find(text) != std::string::npos;
               }) &&
               answered;
    }

    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<HttpClient> other_;
};

TEST_F(ResponseLine, WaitsForTheLastByteOfADownload) {
    StartServer();
    auto reader = StalledDownload();
    const auto answer = reader->ReadResponse(false, 120s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Body.size(), BigSize);
    EXPECT_TRUE(FlushedApiLogHas(std::string(BigResponseLine) + "200(OK)\r\n")) << ApiLog();

    other_.reset();
    reader.reset();
    ASSERT_EQ(server_->Stop(SIGTERM), 0);
    EXPECT_EQ(Count(ApiLog(), BigResponseLine), 1u) << ApiLog();
}

TEST_F(ResponseLine, AClientThatHangsUpMidDownloadGetsOneLineAndItsCount) {
    StartServer();
    StalledDownload()->HangUp();
    EXPECT_TRUE(FlushedApiLogHas(std::string(BigResponseLine) + "200(OK)\r\n")) << ApiLog();
    const auto downloads = other_->Get("/s/downloads");
    ASSERT_TRUE(downloads);
    EXPECT_NE(downloads->Body.find(R"("Big v1.0_windows.zip":{"Counter":1,)"), std::string::npos) << downloads->Body;

    other_.reset();
    ASSERT_EQ(server_->Stop(SIGTERM), 0);
    EXPECT_EQ(Count(ApiLog(), BigResponseLine), 1u) << ApiLog();
}

TEST_F(ResponseLine, AnAnswerCutShortByTheShutdownGetsItsLineWhenTheDrainEnds) {
    StartServer({{"VALDROME_SHUTDOWN_TIMEOUT_MS", "300"}});
    auto reader = StalledDownload();
    other_.reset();
    ASSERT_EQ(server_->Stop(SIGTERM), 0);
    EXPECT_EQ(Count(ApiLog(), BigResponseLine), 1u) << ApiLog();
}

}  // namespace
}  // namespace Valdrome::E2e
