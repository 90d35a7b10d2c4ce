#include "endpoints/StatusRoute.hpp"

#include "cache/FileCacheCollection.hpp"

namespace Valdrome::Routes {

void StatusRoute::MapStatusRoute(const Platform::RouteBuilder& app, CachesProvider caches) {
    const auto group = app.MapGroup("/s");
    group.MapGet("/files", [caches](Platform::HttpContext&) { return GetFiles(caches()); });
    group.MapGet("/downloads", [caches](Platform::HttpContext&) { return GetDownloadRecords(caches()); });
}

// The snapshots are taken under the name-table lock and written after it is released.
Platform::ResultPtr StatusRoute::GetFiles(const Caches::FileCacheCollection& caches) {
    return Platform::Results::Json(caches.GetAllPaths());
}

Platform::ResultPtr StatusRoute::GetDownloadRecords(const Caches::FileCacheCollection& caches) {
    return Platform::Results::Json(caches.GetAllDownloadRecords());
}

}  // namespace Valdrome::Routes
