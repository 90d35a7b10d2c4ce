#include "endpoints/CommandRoute.hpp"

#include <chrono>
#include <utility>

#include "endpoints/AnswerDocuments.hpp"
#include "endpoints/JsonResult.hpp"
#include "logging/LogHelper.hpp"

namespace Valdrome::Routes {

void CommandRoute::MapCommandRoute(const Platform::RouteBuilder& app, Save save) {
    const auto group = app.MapGroup("/c");
    group.MapGet("/flush", [](Platform::HttpContext&) { return FlushLogger(); });
    group.MapGet("/save", [save = std::move(save)](Platform::HttpContext&) { return SaveDatabase(save); });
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
