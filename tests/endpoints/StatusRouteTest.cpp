// The status routes in-process: the file caches taken at each request, and the two lists.
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cache/support/TempFolder.hpp"
#include "endpoints/ServiceRoutes.hpp"
#include "support/Poll.hpp"

namespace Valdrome::Routes {
namespace {

using Testing::Answer;
using Testing::ServiceRoutes;

// "#" stands for a digit.
bool HasShape(std::string_view text, std::string_view shape) {
    // Equal length comes first: it keeps shape[i] in range and stops a text that merely begins
    // with the shape from passing.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (shape[i] == '#' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != shape[i]) return false;
    return true;
}

// The headers are compared as one whole list, so an extra header fails as well as a missing or
// different one.
void ExpectJson(const Answer& answer, const std::string& body) {
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Headers, (decltype(answer.Headers){{"Content-Type", "application/json; charset=utf-8"}}));
    EXPECT_EQ(answer.Body, body);
}

// The counting lambda stands in for the host's way to the caches. Registration must leave the
// count at 0, and the two requests bring it to 2, one call each. The second target also shows that
// upper case and a trailing slash still reach the route.
TEST(Status, TakesTheCachesAtTheRequestNotAtRegistration) {
    ServiceRoutes routes;
    int calls = 0;
    StatusRoute::MapStatusRoute(routes.App, [&]() -> Caches::FileCacheCollection& {
        ++calls;
        return routes.FileCaches();
    });
    EXPECT_EQ(calls, 0);
    ExpectJson(routes.Get("/s/files"), "{}");
    ExpectJson(routes.Get("/S/DOWNLOADS/"), "{}");
    EXPECT_EQ(calls, 2);
}

TEST(Status, ListsTheFilesAndTheirDownloads) {
    ServiceRoutes routes;
    routes.Put("Tool v1.0_windows.zip", "1");
    routes.Put("Tool v1.2_windows.zip", "2");
    routes.MapAll();
    ExpectJson(routes.Get("/s/files"), R"({"Tool":["Tool v1.0_windows.zip","Tool v1.2_windows.zip"]})");
    ExpectJson(routes.Get("/s/downloads"), R"({"Tool":{"Tool v1.0_windows.zip":{"Counter":0,)"
                                           R"("LastAccess":"0001-01-01T00:00:00+00:00"},"Tool v1.2_windows.zip":)"
                                           R"({"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"}}})");

    // Asking by the bare name "Tool" downloads v1.2: below, its counter is 1 while that of v1.0
    // stays 0.
    ASSERT_EQ(routes.Get("/f/Tool").Status, 200);
    const std::string body = routes.Get("/s/downloads").Body;
    // Head and tail enclose the one part that differs from run to run, the time of the access.
    const std::string_view head = R"({"Tool":{"Tool v1.0_windows.zip":{"Counter":0,)"
                                  R"("LastAccess":"0001-01-01T00:00:00+00:00"},"Tool v1.2_windows.zip":)"
                                  R"({"Counter":1,"LastAccess":")";
    const std::string_view tail = R"(+00:00"}}})";
    // Has to end the test on a mismatch, because the cut that follows subtracts both lengths from
    // the body's.
    ASSERT_TRUE(body.starts_with(head) && body.ends_with(tail)) << body;
    // Whole seconds, then a fraction only when it is not zero.
    const std::string_view access = std::string_view(body).substr(head.size(), body.size() - head.size() - tail.size());
    const std::string_view seconds = "####-##-##T##:##:##";
    EXPECT_TRUE(HasShape(access.substr(0, seconds.size()), seconds)) << access;
    // The minimum keeps the start within the text: substr throws std::out_of_range for a start
    // past the end, and the check before this one does not stop the test.
    const std::string_view fraction = access.substr(std::min(access.size(), seconds.size()));
    // The shape is made as long as the fraction itself, so ".25" is held against ".##". Accepted
    // are no fraction at all, or a point with one to seven digits of which the last is not zero.
    std::string digits(fraction.size(), '#');
    if (!digits.empty()) digits.front() = '.';
    EXPECT_TRUE(fraction.empty() ||
                (fraction.size() >= 2 && fraction.size() <= 8 && HasShape(fraction, digits) && fraction.back() != '0'))
        << access;
}

TEST(Status, WritesNamesAsTheyAreAndEmptyListsAsEmpty) {
    ServiceRoutes routes;
    routes.Put("Caf\xC3\xA9 v1.0.zip", "cafe");
    routes.MapAll();
    ExpectJson(routes.Get("/s/files"), "{\"Caf\xC3\xA9\":[\"Caf\xC3\xA9 v1.0.zip\"]}");
    // The watcher removes the only file of the name; the name stays with nothing under it.
    std::filesystem::remove(routes.Served.Path / "Caf\xC3\xA9 v1.0.zip");
    // The removal reaches the list some time after the file is gone, so the test polls for this
    // text instead of asking once.
    const std::string emptied = "{\"Caf\xC3\xA9\":[]}";
    EXPECT_TRUE(Tests::PollUntil([&] { return routes.Get("/s/files").Body == emptied; }));
    // Under an emptied name the downloads list holds an empty object where the files list holds an
    // empty array.
    ExpectJson(routes.Get("/s/downloads"), "{\"Caf\xC3\xA9\":{}}");
}

}  // namespace
}  // namespace Valdrome::Routes
