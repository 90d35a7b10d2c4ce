#pragma once
#include <functional>

#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class CommandRoute {
public:
    // Saves the download records now; true when the save succeeded.
    using Save = std::function<bool()>;

    // The group "/c" with "/flush" and "/save".
    static void MapCommandRoute(const Platform::RouteBuilder& app, Save save);

    // Writes every log buffer out (waiting at most 15 s); always answers success.
    static Platform::ResultPtr FlushLogger();
    // Runs the save; answers whether it succeeded.
    static Platform::ResultPtr SaveDatabase(const Save& save);
};

}  // namespace Valdrome::Routes
