#include "endpoints/FileRoute.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "cache/FileCacheCollection.hpp"
#include "config/Config.hpp"
#include "endpoints/FileRequest.hpp"
#include "endpoints/FileResult.hpp"
#include "endpoints/PathJoin.hpp"
#include "logging/LogHelper.hpp"
#include "platform/net/ClientAddressText.hpp"

namespace Valdrome::Routes {

void FileRoute::MapFileRoute(const Platform::RouteBuilder& app, const ServedFilesProvider& provide) {
    // The group route is registered before the process state exists; both routes share the one
    // FileRoute made from it below, before the host serves.
    const auto route = std::make_shared<std::optional<FileRoute>>();
    const Platform::Handler download = [route](Platform::HttpContext& context) {
        const FileRequest request = FileRequest::Bind(context);
        return (*route)->GetFile(context, request.File, request.Version, request.Variant);
    };
    app.MapGroup("/f").MapGet("/{file}", download);

    const ServedFiles served = provide();
    const auto& source = served.Config.FileSource;
    if (!source || !source->Root) throw std::runtime_error("The served folder (FileSource.Root) is not configured.");
    route->emplace(served.FileCaches, *source->Root);
    if (served.Config.AllowShortFileRoutes) app.MapGet("/{file}", download);
}

FileRoute::FileRoute(Caches::FileCacheCollection& fileCaches, std::string fileRoot)
    : fileCaches_(fileCaches), fileRoot_(std::move(fileRoot)) {}

Platform::ResultPtr FileRoute::GetFile(Platform::HttpContext& context, const std::string& file, const Text& version,
                                       const Text& variant) const {
    std::string relative;
    // The lookup and the selection (which counts the download) hold the name-table lock;
    // everything below runs without it.
    if (!fileCaches_.TryGetPath(file, version, variant, relative)) return Platform::Results::NotFound();

    const std::string joined = JoinPath(fileRoot_, relative);
    auto result = FileResult::Open(joined, relative);
    // Gone behind the cache's back (or never a file): not found, and the download stays counted.
    if (!result && !FileResult::IsRegularFile(joined)) return Platform::Results::NotFound();

    const Text clientAddress = context.ClientAddress ? Text(Platform::ClientAddressText(*context.ClientAddress)) : std::nullopt;
    Utilities::LogHelper::LogDownload(joined, context.Header("User-Agent"), clientAddress, context.Header("Referer"));
    // There but unreadable: the answer fails as a send that cannot read the file would.
    if (!result) return Platform::Results::Status(500);
    return result;
}

}  // namespace Valdrome::Routes
