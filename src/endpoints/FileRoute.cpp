#include "endpoints/FileRoute.hpp"

#include <stdexcept>

#include "endpoints/FileRequest.hpp"
#include "endpoints/FileResult.hpp"
#include "endpoints/PathJoin.hpp"
#include "host/Global.hpp"
#include "logging/LogHelper.hpp"
#include "platform/net/ClientAddressText.hpp"

namespace Valdrome::Routes {

namespace {

// Set once while the routes are registered; only read afterwards.
struct FileRouteState {
    Global* TheGlobal;
    std::string FileRoot;  // as configured: neither made absolute nor normalised
};

const FileRouteState& State() {
    static const FileRouteState state = [] {
        Global& global = Global::Instance();
        const auto& source = global.Config.FileSource;
        if (!source || !source->Root)
            throw std::runtime_error("The served folder (FileSource.Root) is not configured.");
        return FileRouteState{&global, *source->Root};
    }();
    return state;
}

Platform::ResultPtr HandleDownload(Platform::HttpContext& context) {
    const FileRequest request = FileRequest::Bind(context);
    return FileRoute::GetFile(context, request.File, request.Version, request.Variant);
}

}  // namespace

void FileRoute::MapFileRoute(const Platform::RouteBuilder& app) {
    app.MapGroup("/f").MapGet("/{file}", HandleDownload);
    if (State().TheGlobal->Config.AllowShortFileRoutes) app.MapGet("/{file}", HandleDownload);
}

Platform::ResultPtr FileRoute::GetFile(Platform::HttpContext& context, const std::string& file, const Text& version,
                                       const Text& variant) {
    const FileRouteState& state = State();
    std::string relative;
    // The lookup and the selection (which counts the download) hold the name-table lock;
    // everything below runs without it.
    if (!state.TheGlobal->FileCaches->TryGetPath(file, version, variant, relative))
        return Platform::Results::NotFound();

    const std::string joined = JoinPath(state.FileRoot, relative);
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
