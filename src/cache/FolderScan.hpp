#pragma once
// The start-up enumeration of the served folder.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Valdrome::Caches {

// The full path of the served folder; throws std::runtime_error
// "Root path '" + full path + "' not exist." when no folder is there.
std::filesystem::path ServedFolderFullPath(const std::string& root);

// Every file under the folder, at any depth, hidden ones too, in the order the file system
// yields them, each by its path relative to the folder ("/" between folders). A folder that
// cannot be read throws.
void EnumerateFiles(const std::filesystem::path& folder, const std::function<void(std::string_view)>& onFile);

}  // namespace Valdrome::Caches
