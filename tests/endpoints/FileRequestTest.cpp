/*
 * Runs FileRequest::Bind on a context built by hand for each query string and compares the file
 * name, version and variant that come out. The table fixes how keys match regardless of case, how
 * repeated values join, and how an absent key (null) differs from a present but empty one.
 */
#include "endpoints/FileRequest.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Routes {
namespace {

TEST(FileRequest, BindsTheRouteValueAndTheQuery) {
    const Text none;
    // An empty value adds nothing to a join: "v=1.0&v=" gives "1.0", without a trailing comma.
    // Keys are decoded before they are matched, so "%76=3" sets the version, and they must match
    // whole, so "vv" and "av" set nothing.
    const struct {
        const char* Query;
        Text Version;
        Text Variant;
    } cases[] = {
        {"", none, none},
        {"v=1.0", "1.0", none},
        {"V=1.0&A=linux", "1.0", "linux"},
        {"v=", "", none},
        {"v", "", none},
        {"v=1.0&v=2.0", "1.0,2.0", none},
        {"v=1.0&v=", "1.0", none},
        {"v=&v=", "", none},
        {"a=x&a=y", none, "x,y"},
        {"a=linux+arm", none, "linux arm"},
        {"a=linux%20arm%2Bx", none, "linux arm+x"},
        {"%76=3", "3", none},
        {"x=1&vv=2&av=3", none, none},
        {"a=%E2%82%AC", none, "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        Platform::HttpContext context;
        context.RouteValue = "Tool";
        context.RawQuery = c.Query;
        context.HasQuery = true;
        const FileRequest request = FileRequest::Bind(context);
        EXPECT_EQ(request.File, "Tool") << c.Query;
        EXPECT_EQ(request.Version, c.Version) << c.Query;
        EXPECT_EQ(request.Variant, c.Variant) << c.Query;
    }
}

}  // namespace
}  // namespace Valdrome::Routes
