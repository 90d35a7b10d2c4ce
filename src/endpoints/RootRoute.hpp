#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/Text.hpp"
#include "platform/http/Routing.hpp"

namespace Valdrome::Configs { struct Config; }

namespace Valdrome::Routes {

class RootRoute {
public:
    // Gives the loaded configuration. These routes register before it exists, so it is asked
    // for at the first request, not at registration.
    using ConfigProvider = std::function<const Configs::Config&()>;

    // "/", "/favicon.ico" and "/robot.txt", in this order; the three handlers share one RootRoute.
    static void MapRootRoute(const Platform::RouteBuilder& app, ConfigProvider config);

    explicit RootRoute(ConfigProvider config);

    // AllowResponseRootPath is read at each request.
    Platform::ResultPtr ResponseServiceInformation();
    Platform::ResultPtr ResponseIcon();
    Platform::ResultPtr ResponseRobot();

    // null: no icon; the empty text: the built-in icon; else the file at that path, read whole.
    // Null result: no icon (any failure to read the file counts as none).
    static std::shared_ptr<const std::string> LoadFavicon(const Text& path);

    // AllowRobot true: robots kept off the status and command paths; false: off everything.
    static constexpr std::string_view RobotsAllowed = "User-agent: * \nDisallow: /s/\nDisallow: /c/";
    static constexpr std::string_view RobotsDenied = "User-agent: * \nDisallow: /";

private:
    // Made once, at the first request to any of the three paths; only read afterwards.
    struct Prepared {
        const Configs::Config* Config = nullptr;
        std::shared_ptr<const std::string> Favicon;
        std::optional<std::string> RobotsText;
    };
    const Prepared& State();

    ConfigProvider config_;
    std::once_flag prepare_;
    Prepared prepared_;
};

}  // namespace Valdrome::Routes
