#pragma once
// Files built into the executable, looked up by their resource names.
#include <optional>
#include <string_view>

namespace Valdrome::Resources {

class EmbeddedResources {
public:
    // The built-in site icon.
    static constexpr std::string_view IconName = "Valdrome.Resources.icon.ico";

    // The bytes carried under the name (exact letter case), or nothing when there is none.
    static std::optional<std::string_view> Find(std::string_view name);
};

}  // namespace Valdrome::Resources
