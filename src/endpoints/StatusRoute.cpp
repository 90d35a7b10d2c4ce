#include "endpoints/StatusRoute.hpp"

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
    // A snapshot waits for the name-table lock, which a save of a large table holds a while, and
    // may be large itself: both run on the host's blocking pool.
    group.MapGet("/files", [](Platform::HttpContext&) { return Platform::Results::Blocking(&GetFiles); });
    group.MapGet("/downloads", [](Platform::HttpContext&) { return Platform::Results::Blocking(&GetDownloadRecords); });
}

// The snapshots are taken under the name-table lock and written after it is released.
Platform::ResultPtr StatusRoute::GetFiles() { return Platform::Results::Json(FileCaches().GetAllPaths()); }

Platform::ResultPtr StatusRoute::GetDownloadRecords() {
    return Platform::Results::Json(FileCaches().GetAllDownloadRecords());
}

}  // namespace Valdrome::Routes
