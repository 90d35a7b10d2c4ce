/*
 * Resolves the served folder to a normalized full path and walks it recursively, handing each
 * file's relative path to a callback and throwing at the first folder that cannot be read.
 */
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
    const auto unreadable = [](const fs::path& where, const std::error_code& error) {
        return std::runtime_error("Cannot read the served folder at '" + where.string() + "': " + error.message());
    };
    const std::string& base = folder.native();
    // Length to cut from each path, separator included: "/srv/files" has 10 characters, so 11 are
    // cut and "/srv/files/a/b.zip" becomes "a/b.zip". A base that already ends in "/" needs no
    // extra one.
    const std::size_t prefix = base.size() + (base.ends_with('/') ? 0 : 1);
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    if (error) throw unreadable(folder, error);
    for (const fs::recursive_directory_iterator end; it != end;) {
        // A failing step is the descent into this folder or the next entry of its parent.
        fs::path last = it->path();
        // The view points into last and is valid only during the call. A folder gets a trailing
        // separator instead, so that parent_path() below names the folder itself.
        if (!it->is_directory(error)) onFile(std::string_view(last.native()).substr(prefix));
        else last /= "";
        it.increment(error);
        if (error) throw unreadable(last.parent_path(), error);
    }
}

}  // namespace Valdrome::Caches
