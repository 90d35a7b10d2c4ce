#include "endpoints/StatusRoute.hpp"

#include "cache/FileCacheCollection.hpp"
#include "endpoints/JsonResult.hpp"

namespace Valdrome::Routes {

void StatusRoute::MapStatusRoute(const Platform::RouteBuilder& app, CachesProvider caches) {
    const auto group = app.MapGroup("/s");
    // A snapshot waits for the name-table lock, which a save of a large table holds a while, and
    // may be large itself: both run on the host's blocking pool.
    group.MapGet("/files", [caches](Platform::HttpContext&) {
        return Platform::Results::Blocking([caches] { return GetFiles(caches()); });
    });
    group.MapGet("/downloads", [caches](Platform::HttpContext&) {
        return Platform::Results::Blocking([caches] { return GetDownloadRecords(caches()); });
    });
}

// The snapshots are taken under the name-table lock and written after it is released.
Platform::ResultPtr StatusRoute::GetFiles(const Caches::FileCacheCollection& caches) {
    return JsonResult(caches.GetAllPaths());
}

Platform::ResultPtr StatusRoute::GetDownloadRecords(const Caches::FileCacheCollection& caches) {
    return JsonResult(caches.GetAllDownloadRecords());
}

}  // namespace Valdrome::Routes
