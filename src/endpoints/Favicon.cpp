// The site icon: the built-in one, or a file read once.
#include <fcntl.h>
#include <sys/stat.h>

#include "endpoints/RootRoute.hpp"
#include "platform/fs/ReadWholeFile.hpp"
#include "platform/fs/UniqueFd.hpp"
#include "resources/EmbeddedResources.hpp"

namespace Valdrome::Routes {

namespace {

// The whole regular file at the path, or null on any failure.
std::shared_ptr<const std::string> ReadWholeFile(const std::string& path) {
    if (path.find('\0') != std::string::npos) return nullptr;
    Platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    std::string bytes;
    if (Platform::ReadWholeFile(file.Get(), bytes) != 0) return nullptr;
    return std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace

std::shared_ptr<const std::string> RootRoute::LoadFavicon(const Text& path) {
    if (!path) return nullptr;
    if (path->empty()) {
        const auto icon = Resources::EmbeddedResources::Find(Resources::EmbeddedResources::IconName);
        return icon ? std::make_shared<const std::string>(*icon) : nullptr;
    }
    return ReadWholeFile(*path);
}

}  // namespace Valdrome::Routes
