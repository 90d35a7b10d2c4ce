/*
 * Checks what RootRoute::LoadFavicon returns for a table of configured icon paths: the built-in
 * icon for an empty path, a file's exact bytes, or a null pointer. One temporary folder holds the
 * sample files for the whole table, so it is removed only after the loop.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cache/support/TempFolder.hpp"
#include "endpoints/RootRoute.hpp"
#include "resources/EmbeddedResources.hpp"

namespace Valdrome::Routes {
namespace {

namespace fs = std::filesystem;

TEST(LoadFavicon, TakesTheBuiltInIconAFileOrNothing) {
    const Tests::TempFolder temp;
    const fs::path& folder = temp.Path;
    // The explicit length 7 keeps the zero byte and the two bytes after it; without it the string
    // would end at the zero, after four bytes.
    std::ofstream(folder / "site.png", std::ios::binary) << std::string("\x89PNG\0\r\n", 7);
    std::ofstream(folder / "empty.ico", std::ios::binary);
    const std::string builtIn(*Resources::EmbeddedResources::Find(Resources::EmbeddedResources::IconName));

    // An empty file counts as an icon of no bytes, not as a missing one. The last row appends a
    // zero byte and "x" to a path that exists: cut at the zero it would name site.png, so the
    // expected null shows that the whole string counts.
    const struct {
        Text Path;
        std::optional<std::string> Expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(), builtIn},
        {std::string("   "), std::nullopt},
        {(folder / "site.png").string(), std::string("\x89PNG\0\r\n", 7)},
        {(folder / "empty.ico").string(), std::string()},
        {(folder / "missing.png").string(), std::nullopt},
        {folder.string(), std::nullopt},
        {(folder / "site.png").string() + std::string(1, '\0') + "x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto icon = RootRoute::LoadFavicon(c.Path);
        const std::string label = c.Path ? "\"" + *c.Path + "\"" : "null";
        // Presence is asserted first, so that Expected is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(icon != nullptr, c.Expected.has_value()) << label;
        if (icon) {
            EXPECT_EQ(*icon, *c.Expected) << label;
        }
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace Valdrome::Routes
