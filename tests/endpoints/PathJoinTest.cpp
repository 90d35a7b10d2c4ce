/*
 * Checks JoinPath on pairs of folder and relative path: one slash ends up between the two, and
 * none is added when either is empty.
 */
#include "endpoints/PathJoin.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Routes {
namespace {

TEST(PathJoin, PutsOneSeparatorBetween) {
    // A leading slash does not make the second part absolute: "file" and "/Tool.zip" give
    // "file/Tool.zip", where the / operator of std::filesystem would drop the folder.
    const struct {
        const char* Folder;
        const char* Relative;
        const char* Expected;
    } cases[] = {
        {"./file", "Tool v1.0.zip", "./file/Tool v1.0.zip"},
        {"./file/", "Tool.zip", "./file/Tool.zip"},
        {"/srv/files", "sub/Tool.zip", "/srv/files/sub/Tool.zip"},
        {"file", "/Tool.zip", "file/Tool.zip"},
        {"", "Tool.zip", "Tool.zip"},
        {"./file", "", "./file"},
        {"../a/./b", "c.zip", "../a/./b/c.zip"},  // kept as configured
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.Folder, c.Relative), c.Expected) << c.Folder << " + " << c.Relative;
}

}  // namespace
}  // namespace Valdrome::Routes
