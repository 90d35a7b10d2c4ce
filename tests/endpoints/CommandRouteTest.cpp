// The command routes in-process: the save given at registration runs at each request, and its
// outcome is the answer.
#include <string>

#include <gtest/gtest.h>

#include "endpoints/ServiceRoutes.hpp"

namespace Valdrome::Routes {
namespace {

using Testing::Answer;
using Testing::ServiceRoutes;

void ExpectJson(const Answer& answer, const std::string& body) {
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Headers, (decltype(answer.Headers){{"Content-Type", "application/json; charset=utf-8"}}));
    EXPECT_EQ(answer.Body, body);
}

TEST(Commands, SaveAnswersWhatTheSaveGave) {
    ServiceRoutes routes;
    int saves = 0;
    bool succeeds = true;
    CommandRoute::MapCommandRoute(routes.App, [&] {
        ++saves;
        return succeeds;
    });
    EXPECT_EQ(saves, 0);
    ExpectJson(routes.Get("/c/save"), R"({"Command":"SaveDatabase","Success":true,"Message":null})");
    succeeds = false;
    ExpectJson(routes.Get("/C/SAVE/"), R"({"Command":"SaveDatabase","Success":false,"Message":null})");
    EXPECT_EQ(saves, 2);
    ExpectJson(routes.Get("/c/flush"), R"({"Command":"FlushLogger","Success":true,"Message":null})");
    EXPECT_EQ(saves, 2);
}

}  // namespace
}  // namespace Valdrome::Routes
