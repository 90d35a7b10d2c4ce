// Request paths and query texts from any bytes, through the steps a request takes: dot
// segments removed, the endpoint chosen on the service's real route table (segments decoded
// one by one), the query values read, and the percent-decoding itself (a valid UTF-8 text
// decodes to valid UTF-8, and a valid UTF-8 text with every byte escaped decodes to itself).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cache/FileCacheCollection.hpp"
#include "config/Config.hpp"
#include "endpoints/CommandRoute.hpp"
#include "endpoints/FileRoute.hpp"
#include "endpoints/RootRoute.hpp"
#include "endpoints/StatusRoute.hpp"
#include "platform/http/HttpContext.hpp"
#include "platform/http/Router.hpp"
#include "platform/http/UrlDecoding.hpp"
#include "platform/text/HexDigits.hpp"
#include "platform/text/Utf8.hpp"

using namespace Valdrome;
using namespace Valdrome::Platform;
namespace Routes = Valdrome::Routes;

namespace {

// The service's route table as the host registers it, over an empty served folder of its own.
struct ServiceTable {
    ServiceTable() {
        std::string folder = (std::filesystem::temp_directory_path() / "valdrome-fuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data())) std::abort();
        Config.FileSource->Root = folder;
        Caches = std::make_unique<Valdrome::Caches::FileCacheCollection>(*Config.FileSource, folder + "/database.vddb");
        std::filesystem::remove_all(folder);  // only the table is used, never a handler

        const RouteBuilder app(Table, "");
        Routes::RootRoute::MapRootRoute(app, [this]() -> const Valdrome::Configs::Config& { return Config; });
        Routes::CommandRoute::MapCommandRoute(app, [] { return true; });
        Routes::StatusRoute::MapStatusRoute(app, [this]() -> Valdrome::Caches::FileCacheCollection& { return *Caches; });
        Routes::FileRoute::MapFileRoute(app, [this] { return Routes::FileRoute::ServedFiles{Config, *Caches}; });
    }

    Valdrome::Configs::Config Config;
    std::unique_ptr<Valdrome::Caches::FileCacheCollection> Caches;
    Router Table;
};

const Router& ServiceRoutes() {
    static const ServiceTable service;
    return service.Table;
}

bool HasDotSegment(std::string_view path) {
    for (size_t begin = 1; begin <= path.size();) {
        size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        const auto segment = path.substr(begin, end - begin);
        if (segment == "." || segment == "..") return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool keepSlash = data[0] & 1, plusIsSpace = data[0] & 2;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string decoded = PercentDecode(text, keepSlash, plusIsSpace);
    if (decoded.size() > text.size()) std::abort();
    if (Utf8::IsValid(text)) {
        if (!Utf8::IsValid(decoded)) std::abort();
        std::string escaped;
        for (const char c : text) escaped.append(PercentEscape(static_cast<unsigned char>(c)).data(), 3);
        if (PercentDecode(escaped) != text) std::abort();
    }
    if (text.find('%') == std::string_view::npos && (!plusIsSpace || text.find('+') == std::string_view::npos) &&
        decoded != text)
        std::abort();

    // The host hands over targets in origin form, which begin with "/".
    std::string target(text);
    if (target.empty() || target.front() != '/') target.insert(target.begin(), '/');
    const auto question = target.find('?');
    const std::string path = RemoveDotSegments(std::string_view(target).substr(0, question));
    if (path.empty() || path.front() != '/' || HasDotSegment(path)) std::abort();
    if (RemoveDotSegments(path) != path) std::abort();

    const auto get = ServiceRoutes().Match("GET", path);
    const auto post = ServiceRoutes().Match("POST", path);
    if (get.Outcome == RouteMatch::Kind::Endpoint) {
        if (post.Outcome != RouteMatch::Kind::MethodNotAllowed) std::abort();
        if (get.RouteValue && get.RouteValue->empty()) std::abort();
    } else if (post.Outcome == RouteMatch::Kind::Endpoint) {
        std::abort();
    }

    if (question != std::string_view::npos) {
        HttpContext context;
        context.HasQuery = true;
        context.RawQuery.assign(target.substr(question + 1));
        if (context.Query("v") != context.Query("V") || context.Query("a") != context.Query("A")) std::abort();
    }
    return 0;
}
