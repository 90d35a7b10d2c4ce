#include "endpoints/RootRoute.hpp"

#include <optional>

#include "endpoints/AnswerDocuments.hpp"
#include "endpoints/JsonResult.hpp"
#include "host/Global.hpp"

namespace Valdrome::Routes {

namespace {

// Made at the first request to any of the three paths; only read afterwards.
struct RootState {
    Global* TheGlobal;
    std::shared_ptr<const std::string> Favicon;
    std::optional<std::string> RobotsText;
};

const RootState& State() {
    static const RootState state = [] {
        Global& global = Global::Instance();
        std::optional<std::string> robots;
        if (global.Config.AllowRobot)
            robots = std::string(*global.Config.AllowRobot ? RootRoute::RobotsAllowed : RootRoute::RobotsDenied);
        return RootState{&global, RootRoute::LoadFavicon(global.Config.Icon), std::move(robots)};
    }();
    return state;
}

}  // namespace

void RootRoute::MapRootRoute(const Platform::RouteBuilder& app) {
    app.MapGet("/", [](Platform::HttpContext&) { return ResponseServiceInformation(); });
    app.MapGet("/favicon.ico", [](Platform::HttpContext&) { return ResponseIcon(); });
    app.MapGet("/robot.txt", [](Platform::HttpContext&) { return ResponseRobot(); });
}

Platform::ResultPtr RootRoute::ResponseServiceInformation() {
    if (!State().TheGlobal->Config.AllowResponseRootPath) return Platform::Results::NotFound();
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
