#include "endpoints/RootRoute.hpp"

#include "config/Config.hpp"
#include "endpoints/AnswerDocuments.hpp"
#include "endpoints/JsonResult.hpp"

namespace Valdrome::Routes {

void RootRoute::MapRootRoute(const Platform::RouteBuilder& app, ConfigProvider config) {
    const auto route = std::make_shared<RootRoute>(std::move(config));
    app.MapGet("/", [route](Platform::HttpContext&) { return route->ResponseServiceInformation(); });
    app.MapGet("/favicon.ico", [route](Platform::HttpContext&) { return route->ResponseIcon(); });
    app.MapGet("/robot.txt", [route](Platform::HttpContext&) { return route->ResponseRobot(); });
}

RootRoute::RootRoute(ConfigProvider config) : config_(std::move(config)) {}

const RootRoute::Prepared& RootRoute::State() {
    // Concurrent first requests wait for the one preparation and then share its values.
    std::call_once(prepare_, [this] {
        const Configs::Config& config = config_();
        prepared_.Config = &config;
        prepared_.Favicon = LoadFavicon(config.Icon);
        if (config.AllowRobot) prepared_.RobotsText = std::string(*config.AllowRobot ? RobotsAllowed : RobotsDenied);
    });
    return prepared_;
}

Platform::ResultPtr RootRoute::ResponseServiceInformation() {
    if (!State().Config->AllowResponseRootPath) return Platform::Results::NotFound();
    return JsonResult(AnswerDocuments::MakeServiceInformation());
}

Platform::ResultPtr RootRoute::ResponseIcon() {
    const auto& favicon = State().Favicon;
    return favicon ? Platform::Results::Bytes(favicon) : Platform::Results::NotFound();
}

Platform::ResultPtr RootRoute::ResponseRobot() {
    const auto& robots = State().RobotsText;
    return robots ? Platform::Results::Text(*robots) : Platform::Results::NotFound();
}

}  // namespace Valdrome::Routes
