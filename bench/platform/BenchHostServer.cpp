// Serves ./file/<name> at /f/<first word of the name> with the host alone, reading the port
// from ./Configs/config.vdcfg; for comparing the host with nginx.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "config/Config.hpp"
#include "platform/http/HttpHost.hpp"
#include "platform/http/ListenAddress.hpp"

int main() {
    using namespace Valdrome::Platform;
    BlockStopSignals();
    auto config = Valdrome::Configs::Config::Load("./Configs/config.vdcfg");
    if (!config) {
        std::fprintf(stderr, "Cannot load config from file.\n");
        return 1;
    }
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("./file")) {
        std::string name = entry.path().filename().string();
        // "Tool v1.2.zip" is served as "Tool". A name without a space is used whole, since substr
        // then runs to the end. When two files share a first word, the one listed later wins, and
        // directory order is unspecified.
        files[name.substr(0, name.find(' '))] = entry.path().string();
    }
    HttpHost host;
    // The handler holds files by reference. The map is declared before the host, so it outlives
    // it, and it is no longer changed once requests arrive, so lookups need no lock.
    host.App().MapGroup("/f").MapGet("/{file}", [&files](HttpContext& context) -> ResultPtr {
        auto found = files.find(*context.RouteValue);
        if (found == files.end()) return Results::NotFound();
        UniqueFd fd(::open(found->second.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.Get(), &info) != 0) return Results::NotFound();
        context.SetHeader("Content-Type", "application/octet-stream");
        // The descriptor moves into the context because the body is sent after this handler
        // returns; fstat had to come first.
        context.File = std::move(fd);
        context.FileLength = static_cast<uint64_t>(info.st_size);
        return Results::Status(200);
    });
    host.Run(BuildListenUrl(config->LocalhostOnly, config->ServicePort));
    return 0;
}
