#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "contracts/Text.hpp"
#include "platform/http/Routing.hpp"

namespace Valdrome::Routes {

class RootRoute {
public:
    // "/", "/favicon.ico" and "/robot.txt", in this order.
    static void MapRootRoute(const Platform::RouteBuilder& app);

    static Platform::ResultPtr ResponseServiceInformation();
    static Platform::ResultPtr ResponseIcon();
    static Platform::ResultPtr ResponseRobot();

    // null: no icon; the empty text: the built-in icon; else the file at that path, read whole.
    // Null result: no icon (any failure to read the file counts as none).
    static std::shared_ptr<const std::string> LoadFavicon(const Text& path);

    // AllowRobot true: robots kept off the status and command paths; false: off everything.
    static constexpr std::string_view RobotsAllowed = "User-agent: * \nDisallow: /s/\nDisallow: /c/";
    static constexpr std::string_view RobotsDenied = "User-agent: * \nDisallow: /";
};

}  // namespace Valdrome::Routes
