#pragma once
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class StatusRoute {
public:
    // The group "/s" with "/files" and "/downloads".
    static void MapStatusRoute(const Platform::RouteBuilder& app);

    // Every product name with its relative paths, oldest version first.
    static Platform::ResultPtr GetFiles();
    // Every product name with the download record of each of its files.
    static Platform::ResultPtr GetDownloadRecords();
};

}  // namespace Valdrome::Routes
