#pragma once
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class StatusRoute {
public:
    static void MapStatusRoute(const Platform::RouteBuilder& app);
};

}  // namespace Valdrome::Routes
