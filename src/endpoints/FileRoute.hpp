#pragma once
#include <functional>
#include <string>

#include "contracts/Text.hpp"
#include "platform/http/Routing.hpp"

namespace Valdrome::Caches { class FileCacheCollection; }
namespace Valdrome::Configs { struct Config; }

namespace Valdrome::Routes {

class FileRoute {
public:
    // What the file routes take from the process state, once, while they register.
    struct ServedFiles {
        const Configs::Config& Config;
        Caches::FileCacheCollection& FileCaches;
    };
    // Called once by MapFileRoute, after the group route and before the short route: it is the
    // process state's first use and may make it there.
    using ServedFilesProvider = std::function<ServedFiles()>;

    // The group "/f" with "/{file}", then "/{file}" at the root when short file routes are on.
    // What the provider throws ends the registration.
    static void MapFileRoute(const Platform::RouteBuilder& app, const ServedFilesProvider& provide);

    // fileRoot: the served folder as configured, neither made absolute nor normalised.
    FileRoute(Caches::FileCacheCollection& fileCaches, std::string fileRoot);

    // Selects and counts the file, logs the download and answers the file, or 404.
    Platform::ResultPtr GetFile(Platform::HttpContext& context, const std::string& file, const Text& version,
                                const Text& variant) const;

private:
    Caches::FileCacheCollection& fileCaches_;
    const std::string fileRoot_;
};

}  // namespace Valdrome::Routes
