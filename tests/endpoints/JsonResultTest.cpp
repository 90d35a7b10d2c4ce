#include "endpoints/JsonResult.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Routes {
namespace {

TEST(JsonResult, WritesTheDocumentAsJsonWithTheAnswersEscaping) {
    Platform::HttpContext context;
    // The answers leave the HTML-significant characters as they are and escape U+2028.
    JsonResult(DataClasses::CommandResult{"Save<1>", false, std::string("a&b\xE2\x80\xA8")})->Execute(context);
    EXPECT_EQ(context.Status, 200);
    ASSERT_EQ(context.ResponseHeaders.size(), 1u);
    EXPECT_EQ(context.ResponseHeaders[0].first, "Content-Type");
    EXPECT_EQ(context.ResponseHeaders[0].second, "application/json; charset=utf-8");
    EXPECT_EQ(context.Body, R"({"Command":"Save<1>","Success":false,"Message":"a&b\u2028"})");
}

}  // namespace
}  // namespace Valdrome::Routes
