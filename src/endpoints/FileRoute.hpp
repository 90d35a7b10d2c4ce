#pragma once
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class FileRoute {
public:
    static void MapFileRoute(const Platform::RouteBuilder& app);
};

}  // namespace Valdrome::Routes
