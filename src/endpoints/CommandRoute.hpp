#pragma once
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class CommandRoute {
public:
    static void MapCommandRoute(const Platform::RouteBuilder& app);
};

}  // namespace Valdrome::Routes
