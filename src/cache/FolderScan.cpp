#include "cache/FolderScan.hpp"

#include <stdexcept>

namespace Valdrome::Caches {

namespace fs = std::filesystem;

fs::path ServedFolderFullPath(const std::string& root) {
    std::error_code error;
    fs::path full = fs::absolute(root, error).lexically_normal();
    if (error || !fs::is_directory(full, error)) {
        throw std::runtime_error("Root path '" + full.string() + "' not exist.");
    }
    return full;
}

void EnumerateFiles(const fs::path& folder, const std::function<void(std::string_view)>& onFile) {
    const std::string& base = folder.native();
    const std::size_t prefix = base.size() + (base.ends_with('/') ? 0 : 1);
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        std::error_code error;
        if (it->is_directory(error)) continue;
        onFile(std::string_view(it->path().native()).substr(prefix));
    }
}

}  // namespace Valdrome::Caches
