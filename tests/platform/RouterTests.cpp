#include <gtest/gtest.h>

#include "platform/http/Router.hpp"

namespace Valdrome::Platform {
namespace {

// The service's own table: root paths, the command and status groups, the file group and the
// short file route.
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        RouteBuilder app(router_, "");
        for (const char* path : {"/", "/favicon.ico", "/robot.txt"}) Map(app, path, path);
        auto commands = app.MapGroup("/c");
        Map(commands, "/flush", "/c/flush");
        Map(commands, "/save", "/c/save");
        auto status = app.MapGroup("/s");
        Map(status, "/files", "/s/files");
        Map(status, "/downloads", "/s/downloads");
        Map(app.MapGroup("/f"), "/{file}", "/f/{file}");
        Map(app, "/{file}", "/{file}");
    }
    void Map(const RouteBuilder& builder, const std::string& pattern, std::string name) {
        builder.MapGet(pattern, [name](HttpContext& context) {
            context.Body = name;
            return ResultPtr();
        });
    }
    // The name of the endpoint chosen, "404" or "405".
    std::string Route(std::string_view method, std::string_view path, std::optional<std::string>* value = nullptr) {
        auto match = router_.Match(method, path);
        if (value) *value = match.RouteValue;
        if (match.Outcome == RouteMatch::Kind::NotFound) return "404";
        if (match.Outcome == RouteMatch::Kind::MethodNotAllowed) return "405 Allow: " + match.Allow;
        HttpContext context;
        (*match.Target)(context);
        return context.Body;
    }
    Router router_;
};

TEST_F(RouterTest, ChoosesEndpointsAsClientsAskForThem) {
    struct Case {
        const char* method;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"GET", "/", "/"},
        {"GET", "/c/flush", "/c/flush"},
        {"GET", "/C/FLUSH", "/c/flush"},
        {"GET", "/c/Flush", "/c/flush"},
        {"GET", "/c/flush/", "/c/flush"},
        {"GET", "/S/FILES", "/s/files"},
        {"GET", "/s/files/", "/s/files"},
        {"GET", "/s/files//", "404"},
        {"GET", "/c//flush", "404"},
        {"GET", "//c/flush", "404"},
        {"GET", "/favicon.ico", "/favicon.ico"},
        {"GET", "/FAVICON.ICO", "/favicon.ico"},
        {"GET", "/robot.txt", "/robot.txt"},
        {"GET", "/Tool", "/{file}"},
        {"GET", "/f/Tool", "/f/{file}"},
        {"GET", "/F/Tool/", "/f/{file}"},
        {"GET", "/f", "/{file}"},  // "f" alone is a product name on the short route
        {"GET", "/f/", "/{file}"},
        {"GET", "/f//", "404"},
        {"GET", "/nothing/here", "404"},
        {"GET", "/c/flush/more", "404"},
        {"HEAD", "/c/flush", "405 Allow: GET"},
        {"POST", "/c/save", "405 Allow: GET"},
        {"DELETE", "/f/Tool", "405 Allow: GET"},
        {"POST", "/nothing/here", "404"},
    };
    for (const auto& c : cases) EXPECT_EQ(Route(c.method, c.path), c.expected) << c.method << " " << c.path;
}

TEST_F(RouterTest, ParameterValueIsDecodedAfterTheSplit) {
    std::optional<std::string> value;
    EXPECT_EQ(Route("GET", "/f/sub%2FTool", &value), "/f/{file}");
    EXPECT_EQ(value, "sub/Tool");
    EXPECT_EQ(Route("GET", "/f/My%20Tool", &value), "/f/{file}");
    EXPECT_EQ(value, "My Tool");
    // An escape that is no UTF-8 stays as written; the others in the segment still decode.
    EXPECT_EQ(Route("GET", "/f/%41pp%FF", &value), "/f/{file}");
    EXPECT_EQ(value, "App%FF");
    EXPECT_EQ(Route("GET", "/f/Tool/", &value), "/f/{file}");
    EXPECT_EQ(value, "Tool");
    // A literal path wins even where the parameter route matches too; its value stays empty.
    EXPECT_EQ(Route("GET", "/robot.txt", &value), "/robot.txt");
    EXPECT_FALSE(value.has_value());
}

TEST_F(RouterTest, LiteralMatchesItsEncodedForm) {
    EXPECT_EQ(Route("GET", "/c/%66lush"), "/c/flush");
    EXPECT_EQ(Route("GET", "/c%2Fflush"), "/{file}");  // an encoded separator is not one
}

TEST(RemoveDotSegmentsTest, NormalisesLikeRfc3986) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/", "/"},         {"/a/b", "/a/b"},   {"/a/./b", "/a/b"},   {"/a/../b", "/b"},
        {"/../../a", "/a"}, {"/a/..", "/"},     {"/a/b/..", "/a/"},   {"/a/.", "/a/"},
        {"/.hidden", "/.hidden"}, {"/a..b/c", "/a..b/c"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoveDotSegments(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace Valdrome::Platform
