#include "endpoints/StatusRoute.hpp"

#include "cache/FileCacheCollection.hpp"
#include "endpoints/JsonResult.hpp"

namespace Valdrome::Routes {

void StatusRoute::MapStatusRoute(const Platform::RouteBuilder& app, CachesProvider caches) {
    const auto group = app.MapGroup("/s");
    group.MapGet("/files", [caches](Platform::HttpContext&) { return GetFiles(caches()); });
    group.MapGet("/downloads", [caches](Platform::HttpContext&) { return GetDownloadRecords(caches()); });
}

// The snapshots are taken under the name-table lock and written after it is released.
Platform::ResultPtr StatusRoute::GetFiles(const Caches::FileCacheCollection& caches) {
    return JsonResult(caches.GetAllPaths());
}

Platform::ResultPtr StatusRoute::GetDownloadRecords(const Caches::FileCacheCollection& caches) {
    return JsonResult(caches.GetAllDownloadRecords());
}

}  // namespace Valdrome::Routes
