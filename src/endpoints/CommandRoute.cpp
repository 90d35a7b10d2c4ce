#include "endpoints/CommandRoute.hpp"

#include <chrono>
#include <utility>

#include "endpoints/AnswerDocuments.hpp"
#include "endpoints/JsonResult.hpp"
#include "logging/LogHelper.hpp"

namespace Valdrome::Routes {

void CommandRoute::MapCommandRoute(const Platform::RouteBuilder& app, Save save) {
    const auto group = app.MapGroup("/c");
    // Both wait on the disk or on the log writers: they run on the host's blocking pool.
    group.MapGet("/flush", [](Platform::HttpContext&) { return Platform::Results::Blocking(&FlushLogger); });
    group.MapGet("/save", [save = std::move(save)](Platform::HttpContext&) {
        return Platform::Results::Blocking([save] { return SaveDatabase(save); });
    });
}

Platform::ResultPtr CommandRoute::FlushLogger() {
    // A flush that fails or runs late is not the client's concern.
    Utilities::LogHelper::Flush(std::chrono::seconds(15));
    return JsonResult(AnswerDocuments::MakeCommandResult("FlushLogger"));
}

Platform::ResultPtr CommandRoute::SaveDatabase(const Save& save) {
    const bool saved = save();
    return JsonResult(AnswerDocuments::MakeCommandResult("SaveDatabase", saved));
}

}  // namespace Valdrome::Routes
