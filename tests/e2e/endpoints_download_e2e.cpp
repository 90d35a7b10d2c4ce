// Downloads through the real binary: selection and binding, the file answer's headers,
// conditional requests, short routes and files that vanish behind the cache's back.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {

// 2023-11-14T22:13:20Z and a bit: Last-Modified drops the fraction.
constexpr time_t FileSeconds = 1'700'000'000;
// The same instant as FileSeconds in the HTTP date form, so the two must be changed together.
constexpr const char* FileDate = "Tue, 14 Nov 2023 22:13:20 GMT";

// The names are chosen to collide or to need care: several variants of one version, a comma inside
// a variant, non-ASCII letters, a literal percent sign, a sub-folder, an empty file, and products
// named like the routes /robot.txt and /c. The fixture also walks this list to set the write
// times.
ServerOptions Products(std::string config = "{}") {
    ServerOptions options;
    options.ConfigJson = std::move(config);
    options.Files = {
        {"file/Tool v1.0_windows.zip", "tool 1.0 windows"},
        {"file/Tool v2.0_windows.zip", "tool 2.0 windows"},
        {"file/Tool v2.0_linux arm.zip", "tool 2.0 linux arm"},
        {"file/Tool v2.0_x,y.zip", "tool 2.0 x,y"},
        {"file/Caf\xC3\xA9 v1.0.zip", "cafe"},
        {"file/App%FF v1.0.zip", "app percent ff"},
        {"file/Tool v2.0_linux arm%FF.zip", "tool 2.0 linux arm percent ff"},
        {"file/sub/Other v1.0.zip", "other in sub"},
        {"file/robot.txt.zip", "a product named robot.txt"},
        {"file/robots.txt.zip", "a product named robots.txt"},
        {"file/c.zip", "a product named c"},
        {"file/Empty v1.0.zip", ""},
    };
    return options;
}

// The download counter of one file, read from /s/downloads; -1 when it is not listed.
long long Counter(HttpClient& client, const std::string& relativePath) {
    const auto answer = client.Get("/s/downloads");
    if (!answer || answer->Status != 200) return -1;
    // Both quotes are part of the key, so robots.txt.zip cannot be found inside a longer file name
    // that merely ends the same way.
    const std::string key = "\"" + relativePath + "\":{\"Counter\":";
    const auto at = answer->Body.find(key);
    if (at == std::string::npos) return -1;
    // Reading starts right behind the key and strtoll stops at the first character that is no
    // digit, so the rest of the JSON needs no parsing.
    return std::strtoll(answer->Body.c_str() + at + key.size(), nullptr, 10);
}

struct Answer {
    const char* Target;
    int Status;
    const char* Body;
};

// Each target answers its status and body; a 404 has no content type.
void ExpectAnswers(HttpClient& client, std::initializer_list<Answer> answers) {
    for (const auto& expected : answers) {
        const auto answer = client.Get(expected.Target);
        // A missing answer leaves the helper at once, so the targets after it in the list go
        // unchecked; a wrong status or body is only noted and the loop goes on.
        ASSERT_TRUE(answer) << expected.Target;
        EXPECT_EQ(answer->Status, expected.Status) << expected.Target;
        EXPECT_EQ(answer->Body, expected.Body) << expected.Target;
        if (expected.Status == 404) {
            EXPECT_FALSE(answer->HasHeader("Content-Type")) << expected.Target;
        }
    }
}

// One server process serves all tests of this fixture, so counters and log lines pile up from test
// to test. A test here must therefore compare a count with an earlier reading, or search a log for
// its own line, and may not expect a fresh state.
class Download : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // With AllowRobot on, /robot.txt answers a text of its own, which the test of the short
        // routes needs to set it against the product of the same name.
        server_ = std::make_unique<ServerProcess>(Products(R"({"AllowRobot":true})"));
        ASSERT_TRUE(server_->Start()) << server_->Stderr();
        // A fixed write time with a fraction, for Last-Modified and the preconditions.
        for (const auto& [path, content] : Products().Files) {
            // The fraction is 0.9 seconds, so rounding would give 22:13:21 while dropping it gives
            // the expected 22:13:20. The times are set after the start, so a date noted by the
            // server while starting would not match either.
            const timespec times[2] = {{FileSeconds, 900'000'000}, {FileSeconds, 900'000'000}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (server_->Folder() / path).c_str(), times, 0), 0) << path;
        }
    }
    static void TearDownTestSuite() {
        // The pointer is empty when the setup did not get as far as creating the process.
        // Otherwise SIGTERM must lead to an orderly end with exit code 0.
        if (server_) {
            EXPECT_EQ(server_->Stop(SIGTERM), 0);
        }
        server_.reset();
    }

    HttpClient Client() const { return HttpClient(server_->Port()); }

    static std::unique_ptr<ServerProcess> server_;
};

std::unique_ptr<ServerProcess> Download::server_;

// Without a version the newest is taken, so /f/Tool gives 2.0, and v=1 finds 1.0. Product names
// and parameter names ignore case, but variant values do not: a=Windows finds nothing while the
// file says windows.
TEST_F(Download, SelectsByNameVersionAndVariant) {
    auto client = Client();
    // Repeated parameters are joined with a comma and empty values are left out, so a=x&a=&a=y
    // asks for the variant x,y, which exists. The same rule turns v=1.0&v=2.0 into a version that
    // no file has, hence the 404. In a query both the plus sign and %20 stand for a space.
    ExpectAnswers(client, {
        {"/f/Tool", 200, "tool 2.0 windows"},
        {"/f/tool", 200, "tool 2.0 windows"},
        {"/F/TOOL", 200, "tool 2.0 windows"},
        {"/f/Tool/", 200, "tool 2.0 windows"},
        {"/f/Tool?v=1.0", 200, "tool 1.0 windows"},
        {"/f/Tool?V=1.0", 200, "tool 1.0 windows"},
        {"/f/Tool?v=1", 200, "tool 1.0 windows"},
        {"/f/Tool?v=", 200, "tool 2.0 windows"},
        {"/f/Tool?v", 200, "tool 2.0 windows"},
        {"/f/Tool?a=", 200, "tool 2.0 windows"},
        {"/f/Tool?v=1.0&v=2.0", 404, ""},  // the version 1.0,2.0
        {"/f/Tool?v=1.0&v=", 200, "tool 1.0 windows"},
        {"/f/Tool?v=%31.0", 200, "tool 1.0 windows"},
        {"/f/Tool?a=linux+arm", 200, "tool 2.0 linux arm"},
        {"/f/Tool?A=linux%20arm", 200, "tool 2.0 linux arm"},
        {"/f/Tool?a=x&a=y", 200, "tool 2.0 x,y"},
        {"/f/Tool?a=x&a=&a=y", 200, "tool 2.0 x,y"},
        {"/f/Tool?a=Windows", 404, ""},
        {"/f/Tool?v=1.0&a=linux+arm", 404, ""},  // that version lacks the variant
        {"/f/Tool?v=3.0", 404, ""},
        {"/f/Tool?v=abc", 404, ""},
        {"/f/Nothing", 404, ""},
        {"/f/Caf%C3%A9", 200, "cafe"},
        // An escape that forms no UTF-8 stays as written; the others around it decode.
        {"/f/%41pp%FF", 200, "app percent ff"},
        {"/f/Tool?a=linux+arm%FF", 200, "tool 2.0 linux arm percent ff"},
        {"/f/sub%2FOther", 200, "other in sub"},
        {"/f/sub/Other", 404, ""},  // two segments: no such route
        {"/f/Tool?x=1&v=1.0", 200, "tool 1.0 windows"},
    });
}

// The disposition carries the name twice. The plain filename replaces a non-ASCII letter by an
// underscore, so Café becomes Caf_, while filename* keeps it as percent-encoded UTF-8, Caf%C3%A9.
// Quotes appear around names with a space; c.zip goes without them. A sub-folder stays in the
// name, its slash escaped only in filename*.
TEST_F(Download, AnswersTheFileAsAnAttachment) {
    const struct {
        const char* Target;
        const char* Body;
        const char* Disposition;
    } cases[] = {
        {"/f/Tool?v=1.0", "tool 1.0 windows",
         "attachment; filename=\"Tool v1.0_windows.zip\"; filename*=UTF-8''Tool%20v1.0_windows.zip"},
        {"/f/Caf%C3%A9", "cafe", "attachment; filename=\"Caf_ v1.0.zip\"; filename*=UTF-8''Caf%C3%A9%20v1.0.zip"},
        {"/f/sub%2FOther", "other in sub",
         "attachment; filename=\"sub/Other v1.0.zip\"; filename*=UTF-8''sub%2FOther%20v1.0.zip"},
        {"/f/c", "a product named c", "attachment; filename=c.zip; filename*=UTF-8''c.zip"},
        {"/f/Empty", "", "attachment; filename=\"Empty v1.0.zip\"; filename*=UTF-8''Empty%20v1.0.zip"},
    };
    auto client = Client();
    for (const auto& c : cases) {
        const auto answer = client.Get(c.Target);
        ASSERT_TRUE(answer) << c.Target;
        EXPECT_EQ(answer->Status, 200) << c.Target;
        EXPECT_EQ(answer->Body, c.Body) << c.Target;
        EXPECT_EQ(answer->Header("Content-Type"), "application/octet-stream") << c.Target;
        // The length must equal the byte count of the content, so the empty product has to answer
        // with 0 and not leave the header out.
        EXPECT_EQ(answer->Header("Content-Length"), std::to_string(std::string(c.Body).size())) << c.Target;
        EXPECT_EQ(answer->Header("Last-Modified"), FileDate) << c.Target;
        EXPECT_EQ(answer->Header("Content-Disposition"), c.Disposition) << c.Target;
        EXPECT_FALSE(answer->HasHeader("ETag")) << c.Target;
        EXPECT_FALSE(answer->HasHeader("Accept-Ranges")) << c.Target;
        // A known length and chunked sending exclude each other in HTTP, so this header must be
        // absent next to Content-Length.
        EXPECT_FALSE(answer->HasHeader("Transfer-Encoding")) << c.Target;
    }
}

TEST_F(Download, IgnoresRanges) {
    auto client = Client();
    // The If-Range date matches the file, so a server that supported ranges would honour the
    // request and send only the first four bytes, "tool". The whole body with status 200 shows
    // that both headers are passed over.
    const auto answer = client.Get("/f/Tool?v=1.0", {"Range: bytes=0-3", "If-Range: " + std::string(FileDate)});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Body, "tool 1.0 windows");
    EXPECT_FALSE(answer->HasHeader("Content-Range"));
    EXPECT_FALSE(answer->HasHeader("Accept-Ranges"));
}

// Each case asks for its own file, so its count is its own.
TEST_F(Download, JudgesDatePreconditionsAndCountsEveryAnswer) {
    // One second before the file's date as sent, the smallest step an HTTP date can express, so
    // these cases sit right at the edge of the comparison.
    const std::string earlier = "Tue, 14 Nov 2023 22:13:19 GMT";
    // Equal dates count as not modified, giving 304 for If-Modified-Since and 200 for
    // If-Unmodified-Since. A date in the future or one that cannot be read is ignored and the file
    // is sent. When both headers would stop the answer, If-Unmodified-Since wins with 412.
    const struct {
        const char* Case;
        std::vector<std::string> Headers;
        int Status;
    } cases[] = {
        {"modified since the same second", {"If-Modified-Since: " + std::string(FileDate)}, 304},
        {"modified since in the RFC 850 form", {"If-Modified-Since: Tuesday, 14-Nov-23 22:13:20 GMT"}, 304},
        {"modified since in the asctime form", {"If-Modified-Since: Tue Nov 14 22:13:20 2023"}, 304},
        {"modified since a second earlier", {"If-Modified-Since: " + earlier}, 200},
        {"modified since in the future", {"If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT"}, 200},
        {"modified since, unreadable", {"If-Modified-Since: yesterday"}, 200},
        {"unmodified since a second earlier", {"If-Unmodified-Since: " + earlier}, 412},
        {"unmodified since the same second", {"If-Unmodified-Since: " + std::string(FileDate)}, 200},
        {"both, precondition failed first",
         {"If-Modified-Since: " + std::string(FileDate), "If-Unmodified-Since: " + earlier},
         412},
        {"entity tags have no say", {"If-None-Match: *", "If-Match: \"x\""}, 200},
    };
    auto client = Client();
    for (const auto& c : cases) {
        // The count is read again before each case, because all of them ask for robots.txt.zip on
        // the shared server. The product must be listed with 0 before its first download: the -1
        // for an unlisted file would make the check below expect 0 where the count is 1.
        const long long before = Counter(client, "robots.txt.zip");
        const auto answer = client.Get("/f/robots.txt", c.Headers);
        ASSERT_TRUE(answer) << c.Case;
        EXPECT_EQ(answer->Status, c.Status) << c.Case;
        // The date is expected on 304 and 412 too, not only when the file itself is sent.
        EXPECT_EQ(answer->Header("Last-Modified"), FileDate) << c.Case;
        if (c.Status == 200) {
            EXPECT_EQ(answer->Body, "a product named robots.txt") << c.Case;
        } else {
            EXPECT_EQ(answer->Body, "") << c.Case;
            EXPECT_FALSE(answer->HasHeader("Content-Disposition")) << c.Case;
        }
        // A 304 or 412 counts as a download just like a 200, so the count rises by exactly one
        // whatever the status.
        EXPECT_EQ(Counter(client, "robots.txt.zip"), before + 1) << c.Case;
    }
}

// A literal route wins over a product of the same name, so /robot.txt gives the robots text and
// the product is reached only through /f/robot.txt. /robots.txt and /c match no literal route and
// fall through to the products, and /c/flush stays a command although a product named c exists.
TEST_F(Download, ShortRoutesGiveWayToLiteralRoutes) {
    auto client = Client();
    ExpectAnswers(client, {
        {"/Tool", 200, "tool 2.0 windows"},
        {"/TOOL?v=1.0", 200, "tool 1.0 windows"},
        {"/c", 200, "a product named c"},
        {"/robots.txt", 200, "a product named robots.txt"},
        {"/robot.txt", 200, "User-agent: * \nDisallow: /s/\nDisallow: /c/"},
        {"/f/robot.txt", 200, "a product named robot.txt"},
        {"/f", 404, ""},  // the product named f
        {"/c/flush", 200, "{\"Command\":\"FlushLogger\",\"Success\":true,\"Message\":null}"},
    });
}

TEST_F(Download, WritesTheDownloadLine) {
    auto client = Client();
    // Two User-Agent headers must end up in one field, joined by a comma without a space, and the
    // absent Referer leaves R= empty.
    ASSERT_EQ(client.Get("/f/Caf%C3%A9", {"User-Agent: first", "User-Agent: second"})->Status, 200);
    ASSERT_EQ(client.Get("/f/Tool?v=1.0", {"User-Agent: agent", "Referer: https://example.test/page"})->Status, 200);
    ASSERT_EQ(client.Get("/f/Nothing", {"User-Agent: not logged"})->Status, 404);
    // The flush brings the buffered lines out to the file, so it has to follow the requests whose
    // lines are looked for.
    ASSERT_EQ(client.Get("/c/flush")->Status, 200);
    const std::string log = ServerProcess::LogPath("download.log");
    // The path is logged with the root in front and the name as raw UTF-8 bytes, not escaped as in
    // the request, and the line ends with a carriage return and a line feed.
    EXPECT_TRUE(server_->WaitForFileText(log, "F=./file/Caf\xC3\xA9 v1.0.zip;IP=127.0.0.1;R=;A=first,second\r\n"))
        << server_->ReadFile(log);
    EXPECT_TRUE(server_->WaitForFileText(
        log, "F=./file/Tool v1.0_windows.zip;IP=127.0.0.1;R=https://example.test/page;A=agent\r\n"))
        << server_->ReadFile(log);
    // The request for the missing product was made before the flush, and the file is read only
    // after both expected lines were waited for, so a line for it would have had its chance to
    // appear.
    EXPECT_EQ(server_->ReadFile(log).find("not logged"), std::string::npos);
}

TEST(DownloadFromAnotherRoot, JoinsTheFolderAsConfigured) {
    ServerOptions options;
    // The root ends in a slash and has no leading dot, so the logged path below shows whether the
    // folder is joined without a doubled slash and without being rewritten.
    options.ConfigJson = R"({"FileSource":{"Root":"served/"}})";
    options.CreateServedFolder = false;
    options.Files = {{"served/Tool v1.0.zip", "from served"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    const auto answer = client.Get("/f/Tool");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Body, "from served");
    ASSERT_EQ(client.Get("/c/flush")->Status, 200);
    // The expected text stops after the address, which leaves the referrer and agent fields of
    // this request open.
    EXPECT_TRUE(server.WaitForFileText(ServerProcess::LogPath("download.log"), "F=served/Tool v1.0.zip;IP=127.0.0.1;"))
        << server.ReadFile(ServerProcess::LogPath("download.log"));
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace Valdrome::E2e
