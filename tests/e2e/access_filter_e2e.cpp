// The access filter through the real binary: clients are played with X-Forwarded-For from
// loopback (a trusted proxy), and the api log is read back after a clean stop.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {

// The messages of api.log (what follows the TAB) that contain the text.
std::vector<std::string> ApiMessagesWith(const std::string& log, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // getline leaves the '\r' of a CRLF line end, which would break the whole-message
        // comparisons below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto tab = line.find('\t');
        // The search starts at the TAB, so a match in the part before it does not count, and a
        // line without a TAB is skipped.
        if (tab != std::string::npos && line.find(text, tab) != std::string::npos) found.push_back(line.substr(tab + 1));
    }
    return found;
}

// Cuts the message after its first "] ", giving the bracketed identifier that both lines of a
// request share. The message must contain "] "; the caller ensures this by searching for response
// texts that begin with it.
std::string TraceOf(const std::string& message) { return message.substr(0, message.find("] ") + 2); }

std::vector<std::string> As(const char* client) { return {std::string("X-Forwarded-For: ") + client}; }

// One request on a fresh connection; true when the server closed it without sending a byte.
bool Dropped(uint16_t port, const std::string& target, const char* client) {
    HttpClient connection(port);
    EXPECT_TRUE(connection.Send(HttpClient::Format("GET", target, As(client))));
    // Waiting for the close comes first: only then does an empty buffer prove that no byte was
    // sent, rather than that none has arrived yet.
    return connection.WaitClosed() && connection.Received().empty();
}

// The tests share one server, started once for the suite, and differ only in the client address
// they claim and the path they ask for. The test that reads the log starts a second server from
// the same options, because it has to stop it.
class AccessFilter : public ::testing::Test {
protected:
    static ServerOptions Options() {
        ServerOptions options;
        options.ConfigJson = R"({"CommonAttackPath":[".env","wp-login"],)"
                             R"("IpBlackLists":["198.51.100.0/24","192.0.2.9","2001:db8:bad::1-2001:db8:bad::ff"],)"
                             R"("IpWhiteLists":["10.0.0.0/8","192.0.2.9","2001:db8::5"]})";
        options.Files = {{"file/Tool v1.0.zip", "tool"}};
        return options;
    }
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>(Options());
        ASSERT_TRUE(server_->Start()) << server_->Stderr();
    }
    static void TearDownTestSuite() { server_.reset(); }

    static std::unique_ptr<ServerProcess> server_;
};

std::unique_ptr<ServerProcess> AccessFilter::server_;

TEST_F(AccessFilter, ProbingPathsAreDroppedWithoutAnAnswer) {
    // The client is on the white list, so the path alone causes the drop. The ".php" ending counts
    // in any case and after percent-decoding (%70 is 'p', %50 is 'P'), even when other bytes of
    // the path are not valid UTF-8.
    for (const char* target : {"/wp-admin/setup.PHP", "/.php", "/x.php?y=1", "/.env", "//.env", "/wp-login",
                               "/f/Tool.pHp", "/%FF/x.%70hp", "/%C3/setup.PH%50"})
        EXPECT_TRUE(Dropped(server_->Port(), target, "10.1.1.1")) << target;
    HttpClient client(server_->Port());
    // Near misses get an ordinary 404 on one connection. A configured name must match in case and
    // as the whole path after its leading slashes, and an ending in the query does not count.
    for (const char* target : {"/.ENV", "/.env/", "/php", "/x.ph", "/x.php/", "/x.txt?f=a.php", "/a/.env"}) {
        const auto answer = client.Get(target, As("10.1.1.1"));
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->Status, 404) << target;
    }
}

TEST_F(AccessFilter, BlackListedClientsAreDroppedOnEveryPath) {
    for (const char* target : {"/f/Tool", "/Tool", "/", "/favicon.ico", "/s/files", "/c/save", "/nothing"}) {
        EXPECT_TRUE(Dropped(server_->Port(), target, "198.51.100.77")) << target;
        EXPECT_TRUE(Dropped(server_->Port(), target, "2001:db8:bad::80")) << target;
    }
    // On both lists: dropped all the same.
    EXPECT_TRUE(Dropped(server_->Port(), "/s/files", "192.0.2.9"));
    HttpClient client(server_->Port());
    // The range ends at ::ff, so ::100 is the first address after it and is served.
    EXPECT_EQ(client.Get("/f/Tool", As("2001:db8:bad::100"))->Status, 200);
}

TEST_F(AccessFilter, WhiteListKeepsCommandAndStatusPaths) {
    HttpClient client(server_->Port());
    // The client is on neither list. Unlike a black-listed one it gets an answer, a bare 403, and
    // this holds for an unknown command and for any case of the prefix too.
    for (const char* target : {"/c/save", "/C/SAVE", "/c/flush", "/s/files", "/S/downloads", "/c/anything"}) {
        const auto answer = client.Get(target, As("203.0.113.7"));
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->Status, 403) << target;
        EXPECT_EQ(answer->Body, "") << target;
        // The header may be missing or say 0; both mean an empty body.
        EXPECT_EQ(answer->Header("Content-Length").value_or("0"), "0") << target;
    }
    // Paths outside the two prefixes stay open to the same client: "/cx/save" gets 404, not 403,
    // because "/cx/" is not "/c/".
    const std::pair<const char*, int> open[] = {{"/f/Tool", 200}, {"/", 200}, {"/Tool", 200}, {"/cx/save", 404},
                                                {"/robot.txt", 404}};
    for (const auto& [target, status] : open) EXPECT_EQ(client.Get(target, As("203.0.113.7"))->Status, status) << target;
    // One address from the network, one listed singly, and an IPv4-mapped address that matches the
    // IPv4 network. The check after it takes the direct neighbour of the single address.
    for (const char* allowed : {"10.20.30.40", "2001:db8::5", "::ffff:10.0.0.1"})
        EXPECT_EQ(client.Get("/s/files", As(allowed))->Status, 200) << allowed;
    EXPECT_EQ(client.Get("/s/files", As("2001:db8::6"))->Status, 403);
}

// A server of its own, stopped before its api.log is read, so that every buffered line is out.
TEST_F(AccessFilter, EveryRequestHasBothLinesWithOneTraceIdentifier) {
    // Request is the whole message after the identifier; Response begins with "] " so that the
    // client address is matched from its first character. The query shows in the request line but
    // not in the response line, and a dropped request is logged as 499. Each response text must
    // stay unique in the table, as exactly one match is expected.
    const struct {
        const char* Request;
        const char* Response;
    } cases[] = {
        {"10.1.1.1 GET http://localhost/wp-admin/setup.PHP", "] 10.1.1.1 GET /wp-admin/setup.PHP returns 499(499)"},
        {"10.1.1.1 GET http://localhost/x.php?y=1", "] 10.1.1.1 GET /x.php returns 499(499)"},
        {"10.1.1.1 GET http://localhost//.env", "] 10.1.1.1 GET //.env returns 499(499)"},
        {"10.1.1.1 GET http://localhost/x.txt?f=a.php", "] 10.1.1.1 GET /x.txt returns 404(NotFound)"},
        {"198.51.100.77 GET http://localhost/f/Tool", "] 198.51.100.77 GET /f/Tool returns 499(499)"},
        {"2001:db8:bad::80 GET http://localhost/c/save", "] 2001:db8:bad::80 GET /c/save returns 499(499)"},
        {"192.0.2.9 GET http://localhost/s/files", "] 192.0.2.9 GET /s/files returns 499(499)"},
        {"203.0.113.7 GET http://localhost/C/SAVE", "] 203.0.113.7 GET /C/SAVE returns 403(Forbidden)"},
        {"203.0.113.7 GET http://localhost/cx/save", "] 203.0.113.7 GET /cx/save returns 404(NotFound)"},
        {"203.0.113.7 GET http://localhost/f/Tool", "] 203.0.113.7 GET /f/Tool returns 200(OK)"},
        {"::ffff:10.0.0.1 GET http://localhost/s/files", "] ::ffff:10.0.0.1 GET /s/files returns 200(OK)"},
    };
    ServerProcess server(Options());
    ASSERT_TRUE(server.Start()) << server.Stderr();
    for (const auto& c : cases) {
        // "client GET http://localhost" target  ->  one request from that client.
        const std::string request = c.Request;
        const std::string client = request.substr(0, request.find(' '));
        const std::string target = request.substr(request.find("http://localhost") + 16);
        HttpClient connection(server.Port());
        ASSERT_TRUE(connection.Send(HttpClient::Format("GET", target, As(client.c_str()))));
        // The result is not checked, since the dropped requests have no response to read.
        connection.ReadResponse();
    }
    ASSERT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = server.ReadFile(ServerProcess::LogPath("api.log"));
    for (const auto& c : cases) {
        // The response line leads to the identifier, and the identifier back to all its lines.
        // Exactly two, request first, shows that no other request shares it.
        const auto responses = ApiMessagesWith(log, c.Response);
        ASSERT_EQ(responses.size(), 1u) << c.Response << "\n" << log;
        const auto trace = TraceOf(responses[0]);
        const auto lines = ApiMessagesWith(log, trace);
        ASSERT_EQ(lines.size(), 2u) << trace << "\n" << log;
        EXPECT_EQ(lines[0], trace + c.Request);
        EXPECT_EQ(lines[1], responses[0]);
    }
}

TEST(AccessStart, ABadEntryEndsTheStartWithItsMessage) {
    // A /33 exceeds the 32 bits of IPv4, a range needs its end, and a leading space is not
    // trimmed. For a null list the message must name the member.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"IpBlackLists":["10.0.0.0/33"]})", "An invalid IP network was specified."},
        {R"({"IpWhiteLists":["10.0.0.1-"]})", "An invalid IP address was specified."},
        {R"({"IpWhiteLists":[" 10.0.0.0/8"]})", "An invalid IP network was specified."},
        {R"({"IpBlackLists":null})", "IpBlackLists"},
        {R"({"CommonAttackPath":null})", "CommonAttackPath"},
    };
    for (const auto& [config, message] : cases) {
        ServerOptions options;
        options.ConfigJson = config;
        ServerProcess server(options);
        EXPECT_FALSE(server.Start()) << config;
        EXPECT_NE(server.ExitCode(), 0) << config;
        EXPECT_NE(server.Stderr().find(message), std::string::npos) << config << "\n" << server.Stderr();
        // No api.log may exist, so the lists have to be checked before the log is created.
        EXPECT_FALSE(server.Exists(ServerProcess::LogPath("api.log"))) << config;
    }
    // With the blocking switched off the same null list is accepted, so its check depends on the
    // switch.
    ServerOptions off;
    off.ConfigJson = R"({"BlockCommonAttackPath":false,"CommonAttackPath":null})";
    ServerProcess server(off);
    ASSERT_TRUE(server.Start()) << server.Stderr();
}

// On a listener for every address an IPv4 client arrives as a mapped IPv6 address: the log
// shows it so and the lists match it as the IPv4 address.
TEST(AccessDualStack, MappedClientIsLoggedAsReportedAndMatchedAsIpv4) {
    ServerOptions options;
    options.LocalhostOnly = false;
    // The list names only the IPv4 form, so the 200 below shows that the mapped address was
    // matched as IPv4.
    options.ConfigJson = R"({"IpWhiteLists":["127.0.0.1"]})";
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    EXPECT_EQ(client.Get("/s/files")->Status, 200);
    EXPECT_EQ(client.Get("/s/files", As("127.0.0.2"))->Status, 403);
    ASSERT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = server.ReadFile(ServerProcess::LogPath("api.log"));
    EXPECT_EQ(ApiMessagesWith(log, "] ::ffff:127.0.0.1 GET /s/files returns 200(OK)").size(), 1u) << log;
    EXPECT_EQ(ApiMessagesWith(log, "] 127.0.0.2 GET /s/files returns 403(Forbidden)").size(), 1u) << log;
}

}  // namespace
}  // namespace Valdrome::E2e
