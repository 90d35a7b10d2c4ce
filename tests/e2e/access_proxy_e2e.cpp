// Behind a real reverse proxy: a private nginx, configured from the example under contrib/,
// forwards to the service; clients connect to nginx from their own loopback addresses, and the
// api log, the download log and the address lists see the address that nginx forwarded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {

namespace fs = std::filesystem;

const fs::path ExampleConfig = fs::path(__FILE__).parent_path().parent_path().parent_path() / "contrib/nginx/valdrome.conf";
constexpr const char* Nginx = "/usr/sbin/nginx";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the one occurrence of the text; false when it is not there.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// A loopback port that nothing listens on right now. nginx must be told its port ahead, so this
// one may be taken before nginx binds it; the test then tries again with another.
uint16_t UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// nginx in the foreground, one process, everything under its own prefix folder.
class NginxProcess {
public:
    NginxProcess(const fs::path& prefix, uint16_t port, uint16_t upstreamPort) : prefix_(prefix) {
        fs::create_directories(prefix_);
        std::string site = ReadText(ExampleConfig);
        // The example's addresses become this test's: loopback only, the service's free port.
        replaced_ = ReplaceOnce(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(port) + ";") &&
                    ReplaceOnce(site, "listen [::]:80;", "") &&
                    ReplaceOnce(site, "proxy_pass http://127.0.0.1:5269;",
                                "proxy_pass http://127.0.0.1:" + std::to_string(upstreamPort) + ";");
        std::ofstream(prefix_ / "valdrome.conf") << site;
        const std::string p = prefix_.string();
        std::ofstream(prefix_ / "nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << p << "/nginx.pid;\nerror_log " << p << "/error.log info;\n"
            << "events { worker_connections 64; }\nhttp {\n  access_log " << p << "/access.log;\n"
            << "  client_body_temp_path " << p << "/client_body;\n  proxy_temp_path " << p << "/proxy;\n"
            << "  fastcgi_temp_path " << p << "/fastcgi;\n  uwsgi_temp_path " << p << "/uwsgi;\n"
            << "  scgi_temp_path " << p << "/scgi;\n  include " << p << "/valdrome.conf;\n}\n";
    }
    ~NginxProcess() { Stop(); }

    bool ConfigReplaced() const { return replaced_; }

    // True once nginx listens: it writes its pid file only after it has bound its sockets, so
    // a port taken by another program shows as nginx's exit, never as a false start.
    bool Start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string p = prefix_.string() + "/", conf = prefix_.string() + "/nginx.conf",
                              err = prefix_.string() + "/error.log";
            ::execl(Nginx, Nginx, "-p", p.c_str(), "-c", conf.c_str(), "-e", err.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool exited = false;
        const bool listening = Tests::PollUntil([&] {
            int status = 0;
            exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
            return exited || fs::exists(prefix_ / "nginx.pid");
        });
        if (exited) pid_ = -1;
        return listening && !exited;
    }

    // nginx could not have its port: another program took it after UnusedPort.
    bool PortWasTaken() const { return ErrorLog().find("Address already in use") != std::string::npos; }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string ErrorLog() const { return ReadText(prefix_ / "error.log"); }

private:
    fs::path prefix_;
    pid_t pid_ = -1;
    bool replaced_ = false;
};

struct CurlAnswer {
    int Status = 0;  // 0: no answer
    std::string Body;
};

// One GET through nginx with curl, from the given loopback source address; options: more of
// curl's own ("-H 'Name: value'").
CurlAnswer Get(uint16_t port, const std::string& target, const std::string& from, const std::string& options = "") {
    std::string command = "curl -s --max-time 20 --interface " + from + " -w '\\n%{http_code}' " + options + " ";
    command += "'http://127.0.0.1:" + std::to_string(port) + target + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    const auto newline = output.rfind('\n');
    if (newline == std::string::npos) return {};
    return {std::atoi(output.c_str() + newline + 1), output.substr(0, newline)};
}

TEST(ReverseProxy, LogsAndListsSeeTheForwardedClient) {
    ASSERT_TRUE(fs::exists(Nginx)) << "the Debian package nginx provides " << Nginx;
    ServerOptions options;
    options.ConfigJson = R"({"IpWhiteLists":["127.0.0.2"],"IpBlackLists":["127.0.0.4"]})";
    options.Files = {{"file/Tool v1.0.zip", "tool bytes"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();

    uint16_t port = 0;
    std::unique_ptr<NginxProcess> started;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        port = UnusedPort();
        auto nginx = std::make_unique<NginxProcess>(
            server.Folder().parent_path() / ("nginx-" + std::to_string(attempt)), port, server.Port());
        ASSERT_TRUE(nginx->ConfigReplaced()) << "the example no longer holds the lines this test adapts";
        if (nginx->Start()) started = std::move(nginx);
        else ASSERT_TRUE(nginx->PortWasTaken()) << nginx->ErrorLog();
    }
    ASSERT_TRUE(started) << "no free port for nginx in five tries";
    NginxProcess& nginx = *started;

    const auto download = Get(port, "/f/Tool", "127.0.0.2");
    EXPECT_EQ(download.Status, 200);
    EXPECT_EQ(download.Body, "tool bytes");
    EXPECT_EQ(Get(port, "/s/files", "127.0.0.2").Status, 200);
    EXPECT_EQ(Get(port, "/s/files", "127.0.0.3").Status, 403);
    // A client that names another address itself: nginx appends the one it saw, which wins.
    EXPECT_EQ(Get(port, "/s/files", "127.0.0.3", "-H 'X-Forwarded-For: 127.0.0.2'").Status, 403);
    // A client that sends no Host (HTTP/1.0 allows it) is forwarded with the site's name.
    const auto noHost = Get(port, "/f/Tool", "127.0.0.5", "--http1.0 -H 'Host:'");
    EXPECT_EQ(noHost.Status, 200);
    EXPECT_EQ(noHost.Body, "tool bytes");
    // A dropped request reaches the client as nginx's own 502, with nothing from the service.
    EXPECT_EQ(Get(port, "/f/Tool", "127.0.0.4").Status, 502);

    nginx.Stop();
    ASSERT_EQ(server.Stop(SIGTERM), 0);
    const std::string api = server.ReadFile(ServerProcess::LogPath("api.log"));
    const std::string host = "http://127.0.0.1";  // nginx forwards the host name without its port
    const std::string expectedLines[] = {
        "] 127.0.0.2 GET " + host + "/f/Tool\r\n",
        "] 127.0.0.2 GET /f/Tool returns 200(OK)\r\n",
        "] 127.0.0.2 GET /s/files returns 200(OK)\r\n",
        "] 127.0.0.3 GET " + host + "/s/files\r\n",
        "] 127.0.0.3 GET /s/files returns 403(Forbidden)\r\n",
        "] 127.0.0.4 GET /f/Tool returns 499(499)\r\n",
        "] 127.0.0.5 GET http://downloads.example.org/f/Tool\r\n",
    };
    for (const auto& expected : expectedLines)
        EXPECT_NE(api.find(expected), std::string::npos) << expected << "\n" << api;
    EXPECT_EQ(api.find("] 127.0.0.1 "), std::string::npos) << "nginx's own address reached the log\n" << api;
    const std::string downloads = server.ReadFile(ServerProcess::LogPath("download.log"));
    EXPECT_NE(downloads.find(";IP=127.0.0.2;"), std::string::npos) << downloads;
}

}  // namespace
}  // namespace Valdrome::E2e
