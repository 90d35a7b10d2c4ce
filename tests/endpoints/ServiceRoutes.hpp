#pragma once
// The service's routes on a table of their own, registered as the host registers them, over a
// configuration and file caches of the test's own: a request in, the answer its result writes out.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cache/FileCacheCollection.hpp"
#include "cache/support/TempFolder.hpp"
#include "config/Config.hpp"
#include "endpoints/CommandRoute.hpp"
#include "endpoints/FileRoute.hpp"
#include "endpoints/RootRoute.hpp"
#include "endpoints/StatusRoute.hpp"
#include "platform/http/Router.hpp"
#include "platform/http/UrlDecoding.hpp"

namespace Valdrome::Routes::Testing {

struct Answer {
    bool Routed = false;  // an endpoint was chosen; false: the host's own 404 or 405 follows
    int Status = 0;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;     // for a file answer, the bytes of the file

    std::optional<std::string> Header(std::string_view name) const {
        for (const auto& [key, value] : Headers)
            if (key == name) return value;
        return std::nullopt;
    }
};

class ServiceRoutes {
public:
    ServiceRoutes() { Config.FileSource->Root = Served.Path.string(); }

    // A file of the served folder with this content.
    void Put(const std::string& relative, const std::string& content) const {
        const auto file = Served.Path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    // The file caches over the served folder as it stands at the first call.
    Caches::FileCacheCollection& FileCaches() {
        if (!caches_)
            caches_ = std::make_unique<Caches::FileCacheCollection>(*Config.FileSource,
                                                                    (Data.Path / "database.vddb").string());
        return *caches_;
    }

    // The four registrations in the host's order; only the file routes take the state while
    // they register, so the files must be in place before.
    void MapAll() {
        RootRoute::MapRootRoute(App, [this]() -> const Configs::Config& { return Config; });
        CommandRoute::MapCommandRoute(App, [this] { return Save(); });
        StatusRoute::MapStatusRoute(App, [this]() -> Caches::FileCacheCollection& { return FileCaches(); });
        FileRoute::MapFileRoute(App, [this] { return FileRoute::ServedFiles{Config, FileCaches()}; });
    }

    // A GET of the target as sent ("/path?query") through the table, from the client when given.
    Answer Get(std::string_view target, std::vector<Platform::RequestHeader> headers = {},
               const char* client = "127.0.0.1") const {
        Platform::HttpContext context;
        context.Method = "GET";
        const auto question = target.find('?');
        const std::string rawPath(target.substr(0, question));
        if (question != std::string_view::npos) {
            context.HasQuery = true;
            context.RawQuery.assign(target.substr(question + 1));
        }
        context.Path = Platform::PercentDecode(rawPath, true);
        context.Headers = std::move(headers);
        if (client) context.ClientAddress = Platform::IpAddress::Parse(client);

        Answer answer;
        const auto match = Table.Match("GET", rawPath);
        if (match.Outcome != Platform::RouteMatch::Kind::Endpoint) return answer;
        answer.Routed = true;
        context.RouteValue = match.RouteValue;
        (*match.Target)(context)->Execute(context);
        // Work that the host runs on its blocking pool runs here, on the test's own thread.
        if (context.BlockingWork) std::exchange(context.BlockingWork, nullptr)()->Execute(context);
        answer.Status = context.Status;
        answer.Headers = context.ResponseHeaders;
        answer.Body = context.Body;
        if (context.File) {
            answer.Body.resize(context.FileLength);
            if (::pread(context.File.Get(), answer.Body.data(), answer.Body.size(), 0) !=
                static_cast<ssize_t>(answer.Body.size()))
                answer.Body = "(unreadable)";
        }
        return answer;
    }

    Tests::TempFolder Served;  // the served folder
    Tests::TempFolder Data;    // the database, icons, logs: anything beside the served folder
    Configs::Config Config;
    std::function<bool()> Save = [] { return true; };  // what /c/save runs
    Platform::Router Table;
    Platform::RouteBuilder App{Table, ""};

private:
    std::unique_ptr<Caches::FileCacheCollection> caches_;  // goes first, while its folders are there
};

}  // namespace Valdrome::Routes::Testing
