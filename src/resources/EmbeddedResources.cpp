/*
 * Finds built-in bytes by exact name in a static table made on the first call; the views point
 * straight at the embedded array, so nothing is copied and a result stays valid while the program
 * runs.
 */
#include "resources/EmbeddedResources.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace Valdrome::Resources {

namespace Embedded {
extern const unsigned char IconIco[];
extern const std::size_t IconIcoSize;
}  // namespace Embedded

std::optional<std::string_view> EmbeddedResources::Find(std::string_view name) {
    static const std::array<std::pair<std::string_view, std::string_view>, 1> table{{
        {IconName, {reinterpret_cast<const char*>(Embedded::IconIco), Embedded::IconIcoSize}},
    }};
    for (const auto& [key, bytes] : table)
        if (key == name) return bytes;
    return std::nullopt;
}

}  // namespace Valdrome::Resources
