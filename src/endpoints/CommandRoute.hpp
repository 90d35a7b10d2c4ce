#pragma once
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class CommandRoute {
public:
    // The group "/c" with "/flush" and "/save".
    static void MapCommandRoute(const Platform::RouteBuilder& app);

    // Writes every log buffer out (waiting at most 15 s); always answers success.
    static Platform::ResultPtr FlushLogger();
    // Saves the download records now; answers whether the save succeeded.
    static Platform::ResultPtr SaveDatabase();
};

}  // namespace Valdrome::Routes
