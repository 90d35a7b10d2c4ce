#pragma once
// Joins a folder and a relative path as written, without making either absolute.
#include <string>
#include <string_view>

namespace Valdrome::Routes {

// One "/" between the two unless one of them already has it there; an empty side adds nothing.
inline std::string JoinPath(std::string_view folder, std::string_view relative) {
    std::string joined(folder);
    if (!folder.empty() && !relative.empty() && folder.back() != '/' && relative.front() != '/') joined += '/';
    joined += relative;
    return joined;
}

}  // namespace Valdrome::Routes
