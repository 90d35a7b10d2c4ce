#include <gtest/gtest.h>

#include "platform/http/RequestTarget.hpp"

namespace Valdrome::Platform {
namespace {

TEST(RequestTargetTest, OriginAndAbsoluteFormsGiveThePathAndQuery) {
    struct Case {
        const char* target;
        const char* rawPath;
        const char* path;
        bool hasQuery;
        const char* query;
    };
    const Case cases[] = {
        {"/f/Tool", "/f/Tool", "/f/Tool", false, ""},
        {"/f/Tool?v=1.0&a=x", "/f/Tool", "/f/Tool", true, "v=1.0&a=x"},
        {"/f/Tool?", "/f/Tool", "/f/Tool", true, ""},
        {"/f/Tool?a=1?b", "/f/Tool", "/f/Tool", true, "a=1?b"},
        {"/F/sub%2FTool", "/F/sub%2FTool", "/F/sub%2FTool", false, ""},  // an escaped slash stays one segment
        {"/f/Two%20Words", "/f/Two%20Words", "/f/Two Words", false, ""},
        {"/a/../f/./Tool", "/f/Tool", "/f/Tool", false, ""},
        {"/..", "/", "/", false, ""},
        {"/?x", "/", "/", true, "x"},
        {"http://example.org/f/Tool?v=2", "/f/Tool", "/f/Tool", true, "v=2"},
        {"http://example.org", "/", "/", false, ""},
        {"http://example.org?x=1", "/", "/", true, "x=1"},
        {"HTTPS://example.org:8080/s/files", "/s/files", "/s/files", false, ""},
    };
    for (const auto& c : cases) {
        const auto target = ParseRequestTarget(c.target);
        ASSERT_TRUE(target) << c.target;
        EXPECT_EQ(target->RawPath, c.rawPath) << c.target;
        EXPECT_EQ(target->Path, c.path) << c.target;
        EXPECT_EQ(target->HasQuery, c.hasQuery) << c.target;
        EXPECT_EQ(target->Query, c.query) << c.target;
    }
}

TEST(RequestTargetTest, OtherFormsAreRefused) {
    for (const char* target : {"", "*", "example.org:443", "f/Tool", "mailto:someone"})
        EXPECT_FALSE(ParseRequestTarget(target)) << target;
}

}  // namespace
}  // namespace Valdrome::Platform
