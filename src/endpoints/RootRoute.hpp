#pragma once
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class RootRoute {
public:
    static void MapRootRoute(const Platform::RouteBuilder& app);
};

}  // namespace Valdrome::Routes
