// The process entry: the working folder, the host with its pipeline and routes, the listen
// address, and the shutdown of the process state once the host has stopped.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "access/AuthAndLogMiddleware.hpp"
#include "endpoints/CommandRoute.hpp"
#include "endpoints/FileRoute.hpp"
#include "endpoints/RootRoute.hpp"
#include "endpoints/StatusRoute.hpp"
#include "host/Global.hpp"
#include "logging/ThreadExtension.hpp"
#include "platform/http/HttpHost.hpp"
#include "platform/http/ListenAddress.hpp"
#include "platform/text/TypeName.hpp"

namespace {

// Every relative path of the service resolves beside the executable.
void EnterExecutableFolder() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return;
    auto folder = executable.parent_path();
    if (!folder.empty()) std::filesystem::current_path(folder);
}

void ReportStartFailure(const std::exception& error) {
    std::fprintf(stderr, "Unhandled exception. %s: %s\n", Valdrome::Platform::TypeNameOf(error).c_str(), error.what());
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        std::fprintf(stderr, " ---> %s: %s\n", Valdrome::Platform::TypeNameOf(inner).c_str(), inner.what());
    } catch (...) {
    }
    std::fflush(stderr);
}

// The routes in their order. The process state is made by the file routes, the last of them;
// those before are given what finds it at their requests.
void MapRoutes(const Valdrome::Platform::RouteBuilder& app) {
    using namespace Valdrome;
    Routes::RootRoute::MapRootRoute(app, []() -> const Configs::Config& { return Global::Instance().Config; });
    Routes::CommandRoute::MapCommandRoute(app, [] { return Global::Instance().SaveDatabase(); });
    Routes::StatusRoute::MapStatusRoute(app,
                                        []() -> Caches::FileCacheCollection& { return *Global::Instance().FileCaches; });
    Routes::FileRoute::MapFileRoute(app, [] {
        Global& global = Global::Instance();  // the first use: makes the process state
        return Routes::FileRoute::ServedFiles{global.Config, *global.FileCaches};
    });
}

}  // namespace

int main() {
    using namespace Valdrome;
    // Before any thread exists, so that only the host takes SIGINT and SIGTERM.
    Platform::BlockStopSignals();
    // A save that meets a file-size limit fails and reports false; it does not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Blocks of 16 KiB and more (a large request head, a long status answer) are mapped on their
    // own and go back to the system when freed. glibc would otherwise raise its threshold after
    // each such free and keep the memory, which an idle connection no longer needs.
    mallopt(M_MMAP_THRESHOLD, 16 * 1024);
    try {
        EnterExecutableFolder();
        Platform::HttpHost host;
        // Made when the host starts, from the configuration that the file routes loaded.
        host.UseMiddleware([] { return std::make_unique<Middlewares::AuthAndLogMiddleware>(Global::Instance().Config); });
        // Lines logged from the host's threads name them "Worker N".
        host.OnThreadStart([] { Utilities::ThreadExtension::MarkAsWorker(); });
        MapRoutes(host.App());
        Global& global = Global::Instance();
        host.Run(Platform::BuildListenUrl(global.Config.LocalhostOnly, global.Config.ServicePort));
        global.Dispose();
    } catch (const std::exception& error) {
        ReportStartFailure(error);
        std::fflush(stdout);
        std::_Exit(1);  // nothing is disposed: no save, no log shutdown
    }
    std::fflush(stdout);
    return 0;
}
