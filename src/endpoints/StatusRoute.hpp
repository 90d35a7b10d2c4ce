#pragma once
#include <functional>

#include "platform/http/Routing.hpp"

namespace Valdrome::Caches { class FileCacheCollection; }

namespace Valdrome::Routes {

class StatusRoute {
public:
    // Gives the file caches. These routes register before they exist, so they are asked for at
    // each request, not at registration.
    using CachesProvider = std::function<Caches::FileCacheCollection&()>;

    // The group "/s" with "/files" and "/downloads".
    static void MapStatusRoute(const Platform::RouteBuilder& app, CachesProvider caches);

    // Every product name with its relative paths, oldest version first.
    static Platform::ResultPtr GetFiles(const Caches::FileCacheCollection& caches);
    // Every product name with the download record of each of its files.
    static Platform::ResultPtr GetDownloadRecords(const Caches::FileCacheCollection& caches);
};

}  // namespace Valdrome::Routes
