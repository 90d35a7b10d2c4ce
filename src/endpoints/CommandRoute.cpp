#include "endpoints/CommandRoute.hpp"

#include <chrono>

#include "endpoints/AnswerDocuments.hpp"
#include "host/Global.hpp"
#include "logging/LogHelper.hpp"

namespace Valdrome::Routes {

void CommandRoute::MapCommandRoute(const Platform::RouteBuilder& app) {
    const auto group = app.MapGroup("/c");
    // Both wait on the disk or on the log writers: they run on the host's blocking pool.
    group.MapGet("/flush", [](Platform::HttpContext&) { return Platform::Results::Blocking(&FlushLogger); });
    group.MapGet("/save", [](Platform::HttpContext&) { return Platform::Results::Blocking(&SaveDatabase); });
}

Platform::ResultPtr CommandRoute::FlushLogger() {
    // A flush that fails or runs late is not the client's concern.
    Utilities::LogHelper::Flush(std::chrono::seconds(15));
    return Platform::Results::Json(AnswerDocuments::MakeCommandResult("FlushLogger"));
}

Platform::ResultPtr CommandRoute::SaveDatabase() {
    const bool saved = Global::Instance().SaveDatabase();
    return Platform::Results::Json(AnswerDocuments::MakeCommandResult("SaveDatabase", saved));
}

}  // namespace Valdrome::Routes
