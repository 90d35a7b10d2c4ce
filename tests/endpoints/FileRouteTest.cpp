// The download routes in-process: when they take the process state, what they select and count,
// what they answer, the download line, and where the short route gives way.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "endpoints/ServiceRoutes.hpp"
#include "logging/LogHelper.hpp"

namespace Valdrome::Routes {
namespace {

namespace fs = std::filesystem;
using Testing::Answer;
using Testing::ServiceRoutes;

// Keeps a request that matched no route apart from one that was routed and answered 404.
std::string Status(const Answer& answer) {
    return answer.Routed ? std::to_string(answer.Status) : std::string("no route");
}

// The download counter of one file, as /s/downloads lists it; -1 when it is not listed.
long long Counter(const ServiceRoutes& routes, const std::string& relativePath) {
    // Reads the counter through the service route itself, so the routes must be mapped before this
    // is called.
    const std::string body = routes.Get("/s/downloads").Body;
    // The opening quote keeps "Tool.zip" from matching inside "sub/Tool.zip". The path goes in
    // without JSON escaping, so it must be one that needs none.
    const std::string key = "\"" + relativePath + "\":{\"Counter\":";
    const auto at = body.find(key);
    // The number follows the key directly and stoll stops at the first character that is not a
    // digit: "3," gives 3.
    return at == std::string::npos ? -1 : std::stoll(body.substr(at + key.size()));
}

class FileRoutes : public ::testing::Test {
protected:
    // Only puts files in place and maps no route: each test does that itself, so it can first add
    // files or change Config.
    void SetUp() override {
        routes_.Put("Tool v1.0_windows.zip", "tool 1.0 windows");
        routes_.Put("Tool v2.0_windows.zip", "tool 2.0 windows");
        routes_.Put("Tool v2.0_linux arm.zip", "tool 2.0 linux arm");
        routes_.Put("Caf\xC3\xA9 v1.0.zip", "cafe");
        routes_.Put("sub/Other v1.0.zip", "other in sub");
        routes_.Put("c.zip", "a product named c");
    }

    ServiceRoutes routes_;
};

// Start-up order: the group route exists before the process state does, and the short route is
// decided from the state that the one call gave.
TEST_F(FileRoutes, TakeTheStateOnceBetweenTheGroupRouteAndTheShortRoute) {
    // Each setting gets its own ServiceRoutes, because routes are registered once per application
    // and the first pass would leave its routes behind.
    for (const bool shortRoutes : {true, false}) {
        ServiceRoutes routes;
        routes.Put("Tool v1.0.zip", "tool");
        routes.Config.AllowShortFileRoutes = shortRoutes;
        int calls = 0;
        FileRoute::MapFileRoute(routes.App, [&] {
            // The callback runs inside MapFileRoute, so the table seen here is the half-registered
            // one.
            ++calls;
            using Kind = Platform::RouteMatch::Kind;
            // The callback looks at the route table while MapFileRoute is still running, which is
            // the only moment when the group route exists without the short one.
            EXPECT_EQ(routes.Table.Match("GET", "/f/Tool").Outcome, Kind::Endpoint) << "the group route comes first";
            EXPECT_EQ(routes.Table.Match("GET", "/Tool").Outcome, Kind::NotFound) << "the short route comes after";
            return FileRoute::ServedFiles{routes.Config, routes.FileCaches()};
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(routes.Get("/Tool").Routed, shortRoutes);

        // Both settings were read while registering: later changes have no say.
        const std::string root = *routes.Config.FileSource->Root;
        routes.Config.FileSource->Root = root + "/elsewhere";
        routes.Config.AllowShortFileRoutes = !shortRoutes;
        const Answer answer = routes.Get("/f/Tool");
        // Nothing was put under "elsewhere", so a root read at each request would give 404 here.
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, "tool");
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(FileRoutes, RegistrationFailsWithTheState) {
    // The exception from the callback passes through MapFileRoute to the caller, so start-up stops
    // instead of going on without files.
    EXPECT_THROW(FileRoute::MapFileRoute(routes_.App, []() -> FileRoute::ServedFiles {
                     throw std::runtime_error("Cannot load config from file.");
                 }),
                 std::runtime_error);
    // The callback threw before the short route was registered, so a bare name still reaches
    // nothing.
    EXPECT_FALSE(routes_.Get("/Tool").Routed);

    Configs::Config noRoot;
    // A null root is refused at registration already, not at the first download.
    noRoot.FileSource->Root = std::nullopt;
    ServiceRoutes other;
    EXPECT_THROW(FileRoute::MapFileRoute(other.App, [&] { return FileRoute::ServedFiles{noRoot, other.FileCaches()}; }),
                 std::runtime_error);
}

TEST_F(FileRoutes, SelectCountAndSendTheFile) {
    routes_.MapAll();
    // A version matches by value, so "1" selects the file v1.0. An empty second value leaves the
    // version at "1.0", while two real values join into one that no file has.
    const struct {
        const char* Target;
        int Status;
        const char* Body;
    } cases[] = {
        {"/f/Tool", 200, "tool 2.0 windows"},
        {"/F/TOOL/", 200, "tool 2.0 windows"},
        {"/Tool", 200, "tool 2.0 windows"},
        {"/f/Tool?V=1", 200, "tool 1.0 windows"},
        {"/f/Tool?v=1.0&v=", 200, "tool 1.0 windows"},
        {"/f/Tool?v=1.0&v=2.0", 404, ""},  // the version "1.0,2.0"
        {"/f/Tool?a=linux+arm", 200, "tool 2.0 linux arm"},
        {"/f/Tool?v=1.0&a=linux+arm", 404, ""},  // that version lacks the variant: no other is tried
        {"/f/Caf%C3%A9", 200, "cafe"},
        {"/f/sub%2FOther", 200, "other in sub"},
        {"/f/Nothing", 404, ""},
    };
    // The counters checked below add up over these requests, so a new row that finds a Tool file
    // changes the expected numbers.
    for (const auto& c : cases) {
        const Answer answer = routes_.Get(c.Target);
        EXPECT_EQ(Status(answer), std::to_string(c.Status)) << c.Target;
        EXPECT_EQ(answer.Body, c.Body) << c.Target;
        if (c.Status == 404) {
            EXPECT_TRUE(answer.Headers.empty()) << c.Target;
        }
    }
    // Three requests select this file: "/f/Tool", "/F/TOOL/" and "/Tool". The v1.0 file gets two,
    // from "?V=1" and "?v=1.0&v=". The 404 answers count for neither.
    EXPECT_EQ(Counter(routes_, "Tool v2.0_windows.zip"), 3);
    EXPECT_EQ(Counter(routes_, "Tool v1.0_windows.zip"), 2);

    const Answer sub = routes_.Get("/f/sub%2FOther");
    EXPECT_EQ(sub.Header("Content-Type"), "application/octet-stream");
    // The name sent is the path relative to the root, with its sub-folder, not just the last part.
    EXPECT_EQ(sub.Header("Content-Disposition"),
              "attachment; filename=\"sub/Other v1.0.zip\"; filename*=UTF-8''sub%2FOther%20v1.0.zip");
    EXPECT_TRUE(sub.Header("Last-Modified"));
}

TEST_F(FileRoutes, AFileGoneBehindTheCacheAnswersNotFoundAndStillCounts) {
    // Put in place before the routes are mapped, so that the file is listed before it is deleted.
    routes_.Put("gone/Tool v1.0.zip", "deleted soon");
    routes_.MapAll();
    // The watcher follows the served folder itself, not its sub-folders.
    fs::remove(routes_.Served.Path / "gone/Tool v1.0.zip");
    // Zero, not -1: the deleted file is still listed. Without that the request would fail at the
    // selection and never reach the opening of the file, which is the case under test.
    ASSERT_EQ(Counter(routes_, "gone/Tool v1.0.zip"), 0);
    const Answer answer = routes_.Get("/f/gone%2FTool");
    EXPECT_EQ(answer.Status, 404);
    EXPECT_TRUE(answer.Headers.empty());
    EXPECT_EQ(answer.Body, "");
    // The counter rises when a file is selected, whether or not it can then be opened and sent.
    EXPECT_EQ(Counter(routes_, "gone/Tool v1.0.zip"), 1);
}

// Literal routes win where the short route matches too; without short routes a name alone
// reaches nothing.
TEST(ShortFileRoutes, GiveWayToTheLiteralRoutes) {
    for (const bool shortRoutes : {true, false}) {
        ServiceRoutes routes;
        // With the default prefixes no name can hold a "v"; another version prefix allows favicon.ico.
        routes.Config.FileSource->VersionPrefix = "-";
        routes.Config.AllowShortFileRoutes = shortRoutes;
        routes.Config.AllowRobot = true;
        // These products share their names with literal routes or with the first segment of one.
        // Only "/robot.txt" is literal; "/robots.txt" is not, so there the product answers.
        routes.Put("favicon.ico.zip", "a product named favicon.ico");
        routes.Put("robot.txt.zip", "a product named robot.txt");
        routes.Put("robots.txt.zip", "a product named robots.txt");
        routes.Put("Tool.zip", "tool");
        routes.Put("c.zip", "a product named c");
        routes.Put("f.zip", "a product named f");
        routes.MapAll();
        // The expected status of a bare name depends on the setting alone; the "/f/" rows and the
        // literal routes answer the same in both passes.
        const std::string product = shortRoutes ? "200" : "no route";
        const struct {
            const char* Target;
            std::string Status;
            const char* Body;  // checked for the answers of 200
        } cases[] = {
            {"/f/Tool", "200", "tool"},
            {"/Tool", product, "tool"},
            {"/c", product, "a product named c"},
            {"/f", product, "a product named f"},
            {"/f/favicon.ico", "200", "a product named favicon.ico"},
            {"/f/robot.txt", "200", "a product named robot.txt"},
            {"/robots.txt", product, "a product named robots.txt"},
            {"/robot.txt", "200", "User-agent: * \nDisallow: /s/\nDisallow: /c/"},
            {"/c/flush", "200", R"({"Command":"FlushLogger","Success":true,"Message":null})"},
            {"/s/files/x", "no route", ""},
        };
        for (const auto& c : cases) {
            const Answer answer = routes.Get(c.Target);
            const std::string label = std::string(c.Target) + (shortRoutes ? " (short routes)" : "");
            EXPECT_EQ(Status(answer), c.Status) << label;
            // Rows without a route skip the body, since their Body column describes only the
            // answer of the other pass.
            if (c.Status == "200") {
                EXPECT_EQ(answer.Body, c.Body) << label;
            }
        }
        // Checked apart from the table, as its body is the binary icon. A download would carry
        // Content-Disposition, so its absence shows that the icon route answered.
        const Answer icon = routes.Get("/favicon.ico");
        EXPECT_EQ(icon.Status, 200);
        EXPECT_NE(icon.Body, "a product named favicon.ico");
        EXPECT_FALSE(icon.Header("Content-Disposition"));
    }
}

// Adds a real log folder to the fixture, so that a test can read back what the downloads logged.
class DownloadLine : public FileRoutes {
protected:
    void SetUp() override {
        FileRoutes::SetUp();
        Utilities::LogSettings settings;
        // The logs go to the data folder, not the served one, so that log files don't turn up
        // among the files on offer.
        settings.Folder = routes_.Data.Path / "Logs";
        Utilities::LogHelper::Configure(settings);
    }
    // The logger is configured through static calls and so outlives a test; without the shutdown
    // later tests would go on logging into this folder. TearDown runs before the fixture's members
    // are destroyed, so routes_ still exists here.
    void TearDown() override { Utilities::LogHelper::Shutdown(); }

    // The messages of download.log so far, each with its line end.
    std::string Lines() const {
        // Comes before the files are read, or lines that the logger still holds would be missing.
        Utilities::LogHelper::Flush();
        std::string lines;
        for (const auto& entry : fs::recursive_directory_iterator(routes_.Data.Path / "Logs")) {
            // Searching by name at any depth keeps the test independent of how the logger arranges
            // its folders.
            if (entry.path().filename() != "download.log") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // Drops everything up to the first tab; a line without a tab stays whole, because npos
            // + 1 is 0. getline removes only the "\n", so the "\r" stays in the line and shows up
            // in the expected text.
            for (std::string line; std::getline(in, line);) lines += line.substr(line.find('\t') + 1) + "\n";
        }
        return lines;
    }
};

TEST_F(DownloadLine, NamesTheJoinedPathTheClientTheRefererAndTheAgent) {
    // Set before MapAll, since the root is read while the routes are registered.
    routes_.Config.FileSource->Root = routes_.Served.Path.string() + "/";  // no second separator
    routes_.Put("gone/Tool v1.0.zip", "deleted soon");
    routes_.MapAll();
    fs::remove(routes_.Served.Path / "gone/Tool v1.0.zip");
    const std::string root = routes_.Served.Path.string() + "/";

    // Two User-Agent lines end up as one value joined with a comma: "first,second".
    ASSERT_EQ(routes_.Get("/f/Caf%C3%A9", {{"User-Agent", "first"}, {"User-Agent", "second"}}).Status, 200);
    ASSERT_EQ(routes_.Get("/f/Tool?v=1.0", {{"Referer", "https://example.test/page"}, {"User-Agent", ""}},
                          "203.0.113.7").Status,
              200);
    // A request without a client address still gets its line, with nothing after "IP=".
    ASSERT_EQ(routes_.Get("/f/sub%2FOther", {}, nullptr).Status, 200);
    ASSERT_EQ(routes_.Get("/f/Nothing", {{"User-Agent", "not found"}}).Status, 404);
    ASSERT_EQ(routes_.Get("/f/gone%2FTool", {{"User-Agent", "gone"}}).Status, 404);
    // Five requests leave three lines: neither the unknown name nor the file deleted behind the
    // cache is logged, although the latter was selected. Missing headers leave their field empty,
    // so each line keeps its four fields.
    EXPECT_EQ(Lines(), "F=" + root + "Caf\xC3\xA9 v1.0.zip;IP=127.0.0.1;R=;A=first,second\r\n"
                       "F=" + root + "Tool v1.0_windows.zip;IP=203.0.113.7;R=https://example.test/page;A=\r\n"
                       "F=" + root + "sub/Other v1.0.zip;IP=;R=;A=\r\n");
}

}  // namespace
}  // namespace Valdrome::Routes
