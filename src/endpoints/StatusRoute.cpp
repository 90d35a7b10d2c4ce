#include "endpoints/StatusRoute.hpp"

#include "endpoints/JsonResult.hpp"
#include "host/Global.hpp"

namespace Valdrome::Routes {

namespace {

Caches::FileCacheCollection& FileCaches() {
    static Global& global = Global::Instance();
    return *global.FileCaches;
}

}  // namespace

void StatusRoute::MapStatusRoute(const Platform::RouteBuilder& app) {
    const auto group = app.MapGroup("/s");
    group.MapGet("/files", [](Platform::HttpContext&) { return GetFiles(); });
    group.MapGet("/downloads", [](Platform::HttpContext&) { return GetDownloadRecords(); });
}

// The snapshots are taken under the name-table lock and written after it is released.
Platform::ResultPtr StatusRoute::GetFiles() { return JsonResult(FileCaches().GetAllPaths()); }

Platform::ResultPtr StatusRoute::GetDownloadRecords() {
    return JsonResult(FileCaches().GetAllDownloadRecords());
}

}  // namespace Valdrome::Routes
