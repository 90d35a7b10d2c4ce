// The service endpoints through the real binary, for what the process adds: the time zone and
// the stamped version, the answers as sent, the relative icon path, the log files and the database.
// What the handlers do alone is tested in-process (tests/endpoints).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <string>

#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {

// Starts a separate server process for nearly each configuration and compares the service answers
// with exact text, or with a pattern where the content varies. Settings go in through the options
// before the start, as JSON, environment variables, files or folders, and the answers are then
// read over HTTP. Two helpers take the information body apart and match its version and time
// against a shape, since neither is known beforehand. The command tests go on to look at the
// folder, because a flush or a save must have an effect on disk and not just a good answer.
std::string BuiltInIcon() {
    // The source path is tests/e2e and the file name below the project root, so three steps up
    // lead to the root. Moving this source file to another depth breaks the lookup.
    const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    const auto path = root / "src/resources/icon.ico";
    // A file that cannot be opened yields an empty string and no error, which is why the icon test
    // first asserts that the result is not empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "#" stands for a digit, "%" for "+" or "-", "~" for a lower-case hexadecimal digit.
bool HasShape(std::string_view text, std::string_view shape) {
    // Equal lengths are required first, as the loop uses one index for both texts.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        // For example "-05:00" fits the shape "%##:##": the sign passes as "%", the digits as "#",
        // and the colon has to match itself.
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
    // The whole frame must match to the character, so an added member, another order or any white
    // space between the members counts as another form.
    if (!body.starts_with(head) || !body.ends_with(tail)) return std::nullopt;
    body = body.substr(head.size(), body.size() - head.size() - tail.size());
    const auto split = body.find(middle);
    if (split == std::string_view::npos) return std::nullopt;
    // What stands before the middle part is the version and what follows it is the time, both
    // without their quotes, since these belong to the frame.
    return Information{std::string(body.substr(0, split)), std::string(body.substr(split + middle.size()))};
}

ServerOptions WithConfig(std::string config) {
    ServerOptions options;
    options.ConfigJson = std::move(config);
    return options;
}

// The assertion guards the reads below it: without an answer the helper returns before touching
// the optional.
void ExpectJson(const std::optional<HttpResponse>& answer, const std::string& body) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(answer->Body, body);
}

TEST(ServiceInformation, NamesTheServiceItsVersionAndTheLocalTime) {
    const struct {
        const char* Zone;
        // In POSIX zone notation the number counts hours west of UTC, so EST5 means -05:00.
        // Neither zone names a daylight saving time, so the offsets hold all year.
        const char* Offset;
    } cases[] = {{"UTC0", "+00:00"}, {"EST5", "-05:00"}};
    for (const auto& c : cases) {
        ServerOptions options;
        // The zone is set in the environment of the server process, so the local time of the
        // machine running the tests does not matter.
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
        // The stamped form is three single digits parted by dots, a plus sign and forty
        // hexadecimal digits. A part with two digits, as in 1.10.0, would not fit and needs a
        // wider shape here.
        std::string stamped = "#.#.#+";
        stamped.append(40, '~');
        // A build without a stamp reports Unknown, so both forms are accepted.
        EXPECT_TRUE(a->Version == "Unknown" || HasShape(a->Version, stamped)) << a->Version;
        EXPECT_EQ(a->Version, b->Version);  // one version for the life of the process
        // The fraction has seven digits and the offset is written with a sign and a colon, so UTC
        // has to appear as +00:00 and not as Z.
        EXPECT_TRUE(HasShape(a->Time, "####-##-##T##:##:##.#######%##:##")) << a->Time;
        EXPECT_TRUE(a->Time.ends_with(c.Offset)) << c.Zone << ": " << a->Time;
    }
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
    // If they were honoured, these headers would each change the answer: the server's own current
    // date would give 304, the date of 1970 would give 412, and the range would give two bytes
    // with 206. The full icon with 200 rules out all three.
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

// A relative path is taken from the executable's folder.
TEST(Icon, ServesAFileGivenByARelativePath) {
    // The content begins with the PNG signature, whose line-end bytes would show any text
    // conversion on the way. Neither it nor the .png name changes the content type, which stays
    // application/octet-stream.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "not really an image";
    ServerOptions options = WithConfig(R"({"Icon":"Configs/site.png"})");
    options.Files = {{"Configs/site.png", png}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    const auto answer = client.Get("/favicon.ico");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(answer->Body, png);
}

// The setting has three states: true closes only /s/ and /c/ to robots, false closes the whole
// site, and null or a missing member makes the route answer 404 without a content type.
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
        // The configuration is handed over when the process is created, so each setting needs a
        // server of its own.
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
    // All three spellings reach the same command, as case and a closing slash do not matter to the
    // route, and the answer names the command in one fixed form.
    for (const char* target : {"/c/flush", "/C/FLUSH", "/c/Flush/"})
        ExpectJson(client.Get(target), R"({"Command":"FlushLogger","Success":true,"Message":null})");
    // The line belongs to the request answered with 404 above, so requests that match no route are
    // logged as well.
    EXPECT_TRUE(server.WaitForFileText(ServerProcess::LogPath("api.log"), "/nothing/here"))
        << server.ReadFile(ServerProcess::LogPath("api.log"));
}

TEST(Commands, SaveWritesTheDatabaseAndTellsWhetherItDid) {
    ServerOptions options;
    options.Files = {{"file/Tool v1.0.zip", "tool"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    // The download gives the database a record before it is saved.
    ASSERT_EQ(client.Get("/f/Tool")->Status, 200);
    ExpectJson(client.Get("/c/save"), R"({"Command":"SaveDatabase","Success":true,"Message":null})");
    EXPECT_TRUE(server.Exists("database.vddb"));

    // A folder in the place of the temporary file makes every save fail.
    ServerOptions blocked;
    blocked.Folders = {"tmp"};
    ServerProcess failing(blocked);
    ASSERT_TRUE(failing.Start()) << failing.Stderr();
    HttpClient failingClient(failing.Port());
    // The helper also checks for status 200, so a failed save differs from a good one only in the
    // Success member.
    ExpectJson(failingClient.Get("/c/save"), R"({"Command":"SaveDatabase","Success":false,"Message":null})");
}

}  // namespace
}  // namespace Valdrome::E2e
