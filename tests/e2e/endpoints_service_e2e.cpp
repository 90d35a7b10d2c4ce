// The service endpoints through the real binary: service information, icon, robots text,
// the two commands and the two status lists, byte for byte.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {

std::string BuiltInIcon() {
    const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    const auto path = root / "src/resources/icon.ico";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "#" stands for a digit, "%" for "+" or "-", "~" for a lower-case hexadecimal digit.
bool HasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        switch (shape[i]) {
            case '#': if (!digit) return false; break;
            case '%': if (c != '+' && c != '-') return false; break;
            case '~': if (!digit && !(c >= 'a' && c <= 'f')) return false; break;
            default: if (c != shape[i]) return false;
        }
    }
    return true;
}

struct Information {
    std::string Version;
    std::string Time;
};

// The two variable members of {"Name":"Valdrome","Version":"...","Time":"..."}; nothing for another form.
std::optional<Information> ReadInformation(std::string_view body) {
    const std::string_view head = R"({"Name":"Valdrome","Version":")", middle = R"(","Time":")", tail = R"("})";
    if (!body.starts_with(head) || !body.ends_with(tail)) return std::nullopt;
    body = body.substr(head.size(), body.size() - head.size() - tail.size());
    const auto split = body.find(middle);
    if (split == std::string_view::npos) return std::nullopt;
    return Information{std::string(body.substr(0, split)), std::string(body.substr(split + middle.size()))};
}

ServerOptions WithConfig(std::string config) {
    ServerOptions options;
    options.ConfigJson = std::move(config);
    return options;
}

void ExpectJson(const std::optional<HttpResponse>& answer, const std::string& body) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(answer->Body, body);
}

void ExpectEmpty404(const std::optional<HttpResponse>& answer) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 404);
    EXPECT_EQ(answer->Body, "");
    EXPECT_FALSE(answer->HasHeader("Content-Type"));
}

TEST(ServiceInformation, NamesTheServiceItsVersionAndTheLocalTime) {
    const struct {
        const char* Zone;
        const char* Offset;
    } cases[] = {{"UTC0", "+00:00"}, {"EST5", "-05:00"}};
    for (const auto& c : cases) {
        ServerOptions options;
        options.Environment = {{"TZ", c.Zone}};
        ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
        HttpClient client(server.Port());
        const auto first = client.Get("/");
        const auto second = client.Get("/");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->Status, 200);
        EXPECT_EQ(first->Header("Content-Type"), "application/json; charset=utf-8");
        const auto a = ReadInformation(first->Body), b = ReadInformation(second->Body);
        ASSERT_TRUE(a) << first->Body;
        ASSERT_TRUE(b) << second->Body;
        std::string stamped = "#.#.#+";
        stamped.append(40, '~');
        EXPECT_TRUE(a->Version == "Unknown" || HasShape(a->Version, stamped)) << a->Version;
        EXPECT_EQ(a->Version, b->Version);  // one version for the life of the process
        EXPECT_TRUE(HasShape(a->Time, "####-##-##T##:##:##.#######%##:##")) << a->Time;
        EXPECT_TRUE(a->Time.ends_with(c.Offset)) << c.Zone << ": " << a->Time;
    }
}

TEST(ServiceInformation, AnswersNotFoundWhenDisabled) {
    ServerProcess server(WithConfig(R"({"AllowResponseRootPath":false})"));
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    ExpectEmpty404(client.Get("/"));
}

TEST(Icon, AnswersTheBuiltInIconByDefault) {
    ServerProcess server(ServerOptions{});
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    const std::string icon = BuiltInIcon();
    ASSERT_FALSE(icon.empty());
    // Date preconditions and ranges have no say over the icon.
    const auto first = client.Get("/favicon.ico");
    ASSERT_TRUE(first && first->HasHeader("Date"));
    const auto answer = client.Get("/favicon.ico", {"If-Modified-Since: " + *first->Header("Date"),
                                                    "If-Unmodified-Since: Thu, 01 Jan 1970 00:00:00 GMT",
                                                    "Range: bytes=0-1"});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(answer->Header("Content-Length"), std::to_string(icon.size()));
    EXPECT_EQ(answer->Body, icon);
    for (const char* absent : {"Content-Disposition", "Last-Modified", "ETag", "Accept-Ranges", "Content-Range"})
        EXPECT_FALSE(answer->HasHeader(absent)) << absent;
}

TEST(Icon, ServesTheConfiguredFileOrNothing) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "not really an image";
    const struct {
        const char* Config;
        bool Served;
    } cases[] = {
        {R"({"Icon":"Configs/site.png"})", true},
        {R"({"Icon":null})", false},
        {R"({"Icon":"   "})", false},  // a path of spaces, and no such file
        {R"({"Icon":"Configs/missing.png"})", false},
        {R"({"Icon":"Configs"})", false},  // a folder
    };
    for (const auto& c : cases) {
        ServerOptions options = WithConfig(c.Config);
        options.Files = {{"Configs/site.png", png}};
        ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
        HttpClient client(server.Port());
        const auto answer = client.Get("/favicon.ico");
        ASSERT_TRUE(answer) << c.Config;
        if (c.Served) {
            EXPECT_EQ(answer->Status, 200) << c.Config;
            EXPECT_EQ(answer->Header("Content-Type"), "application/octet-stream") << c.Config;
            EXPECT_EQ(answer->Body, png) << c.Config;
        } else {
            EXPECT_EQ(answer->Status, 404) << c.Config;
            EXPECT_EQ(answer->Body, "") << c.Config;
        }
    }
}

// The icon is read at the first request to any of the root paths, and never again.
TEST(Icon, IsReadOnceAtTheFirstRootRequest) {
    ServerOptions options = WithConfig(R"({"Icon":"Configs/site.png","AllowRobot":false})");
    options.Files = {{"Configs/site.png", "first icon"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    ASSERT_EQ(client.Get("/robot.txt")->Status, 200);  // reads the icon too
    std::filesystem::remove(server.Folder() / "Configs/site.png");
    const auto answer = client.Get("/favicon.ico");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Body, "first icon");

    ServerOptions late = WithConfig(R"({"Icon":"Configs/late.png"})");
    ServerProcess second(late);
    ASSERT_TRUE(second.Start()) << second.Stderr();
    HttpClient secondClient(second.Port());
    ASSERT_EQ(secondClient.Get("/")->Status, 200);
    std::ofstream(second.Folder() / "Configs/late.png") << "too late";
    ExpectEmpty404(secondClient.Get("/favicon.ico"));
}

TEST(Robots, AnswersTheTextThatTheSettingChooses) {
    const struct {
        const char* Config;
        int Status;
        std::string Body;
    } cases[] = {
        {R"({"AllowRobot":true})", 200, std::string("User-agent: * \nDisallow: /s/\nDisallow: /c/")},
        {R"({"AllowRobot":false})", 200, std::string("User-agent: * \nDisallow: /")},
        {R"({"AllowRobot":null})", 404, ""},
        {"{}", 404, ""},
    };
    for (const auto& c : cases) {
        ServerProcess server(WithConfig(c.Config));
    ASSERT_TRUE(server.Start()) << server.Stderr();
        HttpClient client(server.Port());
        const auto answer = client.Get("/robot.txt");
        ASSERT_TRUE(answer) << c.Config;
        EXPECT_EQ(answer->Status, c.Status) << c.Config;
        EXPECT_EQ(answer->Body, c.Body) << c.Config;
        if (c.Status == 200) {
            EXPECT_EQ(answer->Header("Content-Type"), "text/plain; charset=utf-8") << c.Config;
            EXPECT_EQ(answer->Header("Content-Length"), std::to_string(c.Body.size())) << c.Config;
        } else {
            EXPECT_FALSE(answer->HasHeader("Content-Type")) << c.Config;
        }
    }
}

TEST(Commands, FlushWritesTheLogsOutAndSucceeds) {
    ServerProcess server(ServerOptions{});
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    // Fewer lines than a buffer holds stay in memory until the flush.
    ASSERT_EQ(client.Get("/nothing/here")->Status, 404);
    for (const char* target : {"/c/flush", "/C/FLUSH", "/c/Flush/"})
        ExpectJson(client.Get(target), R"({"Command":"FlushLogger","Success":true,"Message":null})");
    EXPECT_TRUE(server.WaitForFileText(ServerProcess::LogPath("api.log"), "/nothing/here"))
        << server.ReadFile(ServerProcess::LogPath("api.log"));
}

TEST(Commands, SaveWritesTheDatabaseAndTellsWhetherItDid) {
    ServerOptions options;
    options.Files = {{"file/Tool v1.0.zip", "tool"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    ASSERT_EQ(client.Get("/f/Tool")->Status, 200);
    ExpectJson(client.Get("/c/save"), R"({"Command":"SaveDatabase","Success":true,"Message":null})");
    EXPECT_TRUE(server.Exists("database.vddb"));

    // A folder in the place of the temporary file makes every save fail.
    ServerOptions blocked;
    blocked.Folders = {"tmp"};
    ServerProcess failing(blocked);
    ASSERT_TRUE(failing.Start()) << failing.Stderr();
    HttpClient failingClient(failing.Port());
    ExpectJson(failingClient.Get("/c/save"), R"({"Command":"SaveDatabase","Success":false,"Message":null})");
}

TEST(Status, ListsTheFilesAndTheirDownloads) {
    ServerOptions options;
    options.Files = {{"file/Tool v1.0_windows.zip", "1"}, {"file/Tool v1.2_windows.zip", "2"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    ExpectJson(client.Get("/s/files"), R"({"Tool":["Tool v1.0_windows.zip","Tool v1.2_windows.zip"]})");
    ExpectJson(client.Get("/S/FILES/"), R"({"Tool":["Tool v1.0_windows.zip","Tool v1.2_windows.zip"]})");
    ExpectJson(client.Get("/s/downloads"), R"({"Tool":{"Tool v1.0_windows.zip":{"Counter":0,)"
                                           R"("LastAccess":"0001-01-01T00:00:00+00:00"},"Tool v1.2_windows.zip":)"
                                           R"({"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"}}})");

    ASSERT_EQ(client.Get("/f/Tool")->Status, 200);
    const auto answer = client.Get("/s/downloads");
    ASSERT_TRUE(answer);
    const std::string_view head = R"({"Tool":{"Tool v1.0_windows.zip":{"Counter":0,)"
                                  R"("LastAccess":"0001-01-01T00:00:00+00:00"},"Tool v1.2_windows.zip":)"
                                  R"({"Counter":1,"LastAccess":")";
    const std::string_view tail = R"(+00:00"}}})";
    const std::string_view body = answer->Body;
    ASSERT_TRUE(body.starts_with(head) && body.ends_with(tail)) << body;
    // Whole seconds, then a fraction only when it is not zero.
    const std::string_view access = body.substr(head.size(), body.size() - head.size() - tail.size());
    const std::string_view seconds = "####-##-##T##:##:##";
    EXPECT_TRUE(HasShape(access.substr(0, seconds.size()), seconds)) << access;
    const std::string_view fraction = access.substr(std::min(access.size(), seconds.size()));
    std::string digits(fraction.size(), '#');
    if (!digits.empty()) digits.front() = '.';
    EXPECT_TRUE(fraction.empty() ||
                (fraction.size() >= 2 && fraction.size() <= 8 && HasShape(fraction, digits) && fraction.back() != '0'))
        << access;
}

TEST(Status, WritesNamesAsTheyAreAndEmptyListsAsEmpty) {
    ServerOptions options;
    options.Files = {{"file/Caf\xC3\xA9 v1.0.zip", "cafe"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    ExpectJson(client.Get("/s/files"), "{\"Caf\xC3\xA9\":[\"Caf\xC3\xA9 v1.0.zip\"]}");
    // The watcher removes the only file of the name; the name stays with nothing under it.
    std::filesystem::remove(server.Folder() / "file/Caf\xC3\xA9 v1.0.zip");
    const std::string emptied = "{\"Caf\xC3\xA9\":[]}";
    std::string files;
    Tests::PollUntil([&] {
        files = client.Get("/s/files")->Body;
        return files == emptied;
    });
    EXPECT_EQ(files, emptied);
    ExpectJson(client.Get("/s/downloads"), "{\"Caf\xC3\xA9\":{}}");

    ServerProcess empty(ServerOptions{});
    ASSERT_TRUE(empty.Start()) << empty.Stderr();
    HttpClient emptyClient(empty.Port());
    ExpectJson(emptyClient.Get("/s/files"), "{}");
    ExpectJson(emptyClient.Get("/s/downloads"), "{}");
}

}  // namespace
}  // namespace Valdrome::E2e
