#pragma once
#include <string>

#include "contracts/Text.hpp"
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class FileRoute {
public:
    // The group "/f" with "/{file}", then (first use of the process state) "/{file}" at the
    // root when short file routes are on.
    static void MapFileRoute(const Platform::RouteBuilder& app);

    // Selects and counts the file, logs the download and answers the file, or 404.
    static Platform::ResultPtr GetFile(Platform::HttpContext& context, const std::string& file, const Text& version,
                                       const Text& variant);
};

}  // namespace Valdrome::Routes
