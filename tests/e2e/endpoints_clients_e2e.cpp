// Real download clients store what the service sends under the name its Content-Disposition gives.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {

namespace fs = std::filesystem;

// Every file in the folder (sub-folders included) with its content, by path relative to it.
std::vector<std::pair<std::string, std::string>> Stored(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(fs::relative(entry.path(), folder).string(),
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return files;
}

struct Download {
    const char* Target;
    const char* Stored;
    const char* Content;
};

class Clients : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ServerOptions options;
        options.Files = {
            {"file/Tool v2.0_windows.zip", "tool 2.0"},
            {"file/Caf\xC3\xA9 v1.0.zip", "cafe"},
            {"file/sub/Other v1.0.zip", "other"},
        };
        server_ = new ServerProcess(options);
        ASSERT_TRUE(server_->Start()) << server_->Stderr();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "server did not start";
        std::string pattern = (fs::temp_directory_path() / "valdrome-client-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // Runs the client in the test's own empty folder; its exit code.
    int Fetch(const std::string& client, const std::string& target) const {
        const std::string url = "http://127.0.0.1:" + std::to_string(server_->Port()) + target;
        const std::string command = "cd '" + folder_.string() + "' && " + client + " '" + url + "' >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    static bool Installed(const std::string& program) {
        return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
    }

    // Each download, made alone in an empty folder, leaves exactly that one file there.
    void ExpectStored(const std::string& program, const std::string& client, std::initializer_list<Download> downloads) {
        if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
        for (const auto& d : downloads) {
            fs::remove_all(folder_);
            fs::create_directory(folder_);
            ASSERT_EQ(Fetch(client, d.Target), 0) << d.Target;
            EXPECT_EQ(Stored(folder_), (std::vector<std::pair<std::string, std::string>>{{d.Stored, d.Content}}))
                << d.Target;
        }
    }

    static ServerProcess* server_;
    fs::path folder_;
};

ServerProcess* Clients::server_ = nullptr;

const char* const Curl = "curl --silent --fail --noproxy '*' --remote-name --remote-header-name";
const char* const Wget = "wget --quiet --no-proxy --content-disposition";

TEST_F(Clients, CurlStoresTheAttachmentName) {
    ExpectStored("curl", Curl, {
        {"/f/Tool", "Tool v2.0_windows.zip", "tool 2.0"},
        {"/f/Caf%C3%A9", "Caf_ v1.0.zip", "cafe"},      // curl reads "filename" only
        {"/f/sub%2FOther", "Other v1.0.zip", "other"},  // and drops the folder part
    });
}

TEST_F(Clients, WgetStoresTheAttachmentName) {
    ExpectStored("wget", Wget, {
        {"/f/Tool", "Tool v2.0_windows.zip", "tool 2.0"},
        {"/f/Caf%C3%A9", "Caf\xC3\xA9 v1.0.zip", "cafe"},     // wget prefers "filename*"
        {"/f/sub%2FOther", "sub%2FOther v1.0.zip", "other"},  // and escapes the folder separator
    });
}

}  // namespace
}  // namespace Valdrome::E2e
