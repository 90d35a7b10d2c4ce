// The root routes in-process: the configuration taken at the first request, the icon and the
// robots text made once, the service information switched per request.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "endpoints/ServiceRoutes.hpp"
#include "resources/EmbeddedResources.hpp"

namespace Valdrome::Routes {
namespace {

namespace fs = std::filesystem;
using Testing::Answer;
using Testing::ServiceRoutes;

// The root routes alone, over the fixture's configuration; counts how often it is asked for.
struct RootRoutes : ServiceRoutes {
    RootRoutes() {
        RootRoute::MapRootRoute(App, [this]() -> const Configs::Config& {
            ++ConfigCalls;
            return Config;
        });
    }
    std::atomic<int> ConfigCalls = 0;
};

void ExpectEmpty404(const Answer& answer, const std::string& label) {
    EXPECT_TRUE(answer.Routed) << label;
    EXPECT_EQ(answer.Status, 404) << label;
    EXPECT_TRUE(answer.Headers.empty()) << label;
    EXPECT_EQ(answer.Body, "") << label;
}

// They register before the configuration exists, and take it at the first request to any of
// their three paths, which also reads the icon, once.
TEST(RootRoute, TakesTheConfigurationAtTheFirstRequestAndPreparesOnce) {
    RootRoutes routes;
    const fs::path icon = routes.Data.Path / "site.png";
    std::ofstream(icon) << "first icon";
    routes.Config.Icon = icon.string();
    routes.Config.AllowRobot = false;
    EXPECT_EQ(routes.ConfigCalls, 0);

    const Answer robots = routes.Get("/robot.txt");
    EXPECT_EQ(robots.Status, 200);
    EXPECT_EQ(robots.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(robots.Body, "User-agent: * \nDisallow: /");
    fs::remove(icon);
    routes.Config.AllowRobot = std::nullopt;
    EXPECT_EQ(routes.Get("/favicon.ico").Body, "first icon");
    EXPECT_EQ(routes.Get("/robot.txt").Body, "User-agent: * \nDisallow: /");
    EXPECT_EQ(routes.Get("/").Status, 200);
    EXPECT_EQ(routes.ConfigCalls, 1);

    // The switch of the service information is read at each request.
    routes.Config.AllowResponseRootPath = false;
    ExpectEmpty404(routes.Get("/"), "switched off");

    // An icon that appears after the first request is not served before the next start.
    RootRoutes late;
    late.Config.Icon = (late.Data.Path / "late.png").string();
    EXPECT_EQ(late.Get("/").Status, 200);
    std::ofstream(late.Data.Path / "late.png") << "too late";
    ExpectEmpty404(late.Get("/favicon.ico"), "late icon");
}

TEST(RootRoute, PreparesOnceWhenTheFirstRequestsArriveTogether) {
    RootRoutes routes;
    routes.Config.AllowRobot = true;
    std::atomic<bool> go = false;
    std::vector<Answer> answers(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            answers[i] = routes.Get(i % 2 ? "/favicon.ico" : "/robot.txt");
        });
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(routes.ConfigCalls, 1);
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].Status, 200) << i;
        EXPECT_EQ(answers[i].Body, answers[i % 2].Body) << i;
    }
}

TEST(ServiceInformation, AnswersTheDocumentOrNotFound) {
    for (const bool allowed : {true, false}) {
        RootRoutes routes;
        routes.Config.AllowResponseRootPath = allowed;
        const Answer answer = routes.Get("/");
        if (!allowed) {
            ExpectEmpty404(answer, "AllowResponseRootPath false");
            continue;
        }
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Headers, (decltype(answer.Headers){{"Content-Type", "application/json; charset=utf-8"}}));
        EXPECT_TRUE(answer.Body.starts_with(R"({"Name":"Valdrome","Version":")")) << answer.Body;
    }
}

TEST(Icon, ServesTheConfiguredFileTheBuiltInIconOrNothing) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "not really an image";
    const std::string builtIn(*Resources::EmbeddedResources::Find(Resources::EmbeddedResources::IconName));
    const struct {
        const char* Case;
        Text Icon;  // "DATA" stands for the fixture's folder beside the served one
        const std::string* Served;
    } cases[] = {
        {"the built-in icon", std::string(), &builtIn},
        {"a file", std::string("DATA/site.png"), &png},
        {"null", std::nullopt, nullptr},
        {"a path of spaces, no such file", std::string("   "), nullptr},
        {"a missing file", std::string("DATA/missing.png"), nullptr},
        {"a folder", std::string("DATA"), nullptr},
    };
    for (const auto& c : cases) {
        RootRoutes routes;
        std::ofstream(routes.Data.Path / "site.png", std::ios::binary) << png;
        routes.Config.Icon = c.Icon;
        if (c.Icon && c.Icon->starts_with("DATA")) routes.Config.Icon = routes.Data.Path.string() + c.Icon->substr(4);
        // Date preconditions and ranges have no say over the icon.
        const Answer answer = routes.Get("/favicon.ico", {{"If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT"},
                                                          {"If-Unmodified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"},
                                                          {"Range", "bytes=0-1"}});
        if (!c.Served) {
            ExpectEmpty404(answer, c.Case);
            continue;
        }
        EXPECT_EQ(answer.Status, 200) << c.Case;
        EXPECT_EQ(answer.Headers, (decltype(answer.Headers){{"Content-Type", "application/octet-stream"}})) << c.Case;
        EXPECT_EQ(answer.Body, *c.Served) << c.Case;
    }
}

}  // namespace
}  // namespace Valdrome::Routes
