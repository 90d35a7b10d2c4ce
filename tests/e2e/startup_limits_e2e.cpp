// Start-up under a tight descriptor limit: at every limit the server either serves and stops
// cleanly, or ends by itself with a report and a failure exit code; never a signal, never a hang.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>

#include "e2e/load/ProcessProbe.hpp"
#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {

using namespace std::chrono_literals;

// True once the server says that it serves; false when it ended first or the bound passed. The
// port alone does not tell: it is bound before the later steps of the start-up, which may fail.
bool StartedServing(ServerProcess& server) {
    if (!server.Start()) return false;
    bool started = false;
    Tests::PollUntil(
        [&] {
            started = server.Stdout().find("Application started.") != std::string::npos;
            return started || !server.Running();
        },
        15s);
    return started;
}

ServerOptions WithFileLimit(rlim_t limit) {
    ServerOptions options;
    options.ResourceLimits = {{RLIMIT_NOFILE, limit}};
    options.StartTimeout = 15s;
    return options;
}

TEST(StartupLimits, EachDescriptorLimitServesAndStopsOrEndsWithAReport) {
    // UBSan's vptr check probes memory through a pipe: with no descriptor free it reports a false
    // error and ends the process, just where this sweep runs out of descriptors.
    if (Load::SanitizedBuild()) GTEST_SKIP() << "a sanitizer runtime cannot work without free descriptors";
    constexpr rlim_t lowest = 8, highest = 32;
    int served = 0;
    for (rlim_t limit = lowest; limit <= highest; ++limit) {
        SCOPED_TRACE("descriptor limit " + std::to_string(limit));
        ServerProcess server(WithFileLimit(limit));
        if (StartedServing(server)) {
            ++served;
            {
                HttpClient client(server.Port());
                EXPECT_TRUE(client.Get("/")) << "serving, but no answer; it printed:\n"
                                             << server.Stdout() << server.Stderr();
            }
            EXPECT_EQ(server.Stop(SIGTERM, 20s), 0) << server.Stdout() << server.Stderr();
            EXPECT_TRUE(server.Exists("database.vddb")) << "the stop made no final save";
            continue;
        }
        // Not serving: it must have ended by itself (a start that hung is killed by Stop).
        const int code = server.Running() ? server.Stop(SIGKILL) : server.ExitCode();
        EXPECT_GT(code, 0) << server.Stderr();
        EXPECT_LT(code, 128) << "ended by a signal or hung; it printed:\n" << server.Stdout() << server.Stderr();
        EXPECT_NE(server.Stderr().find("Unhandled exception."), std::string::npos) << server.Stderr();
        EXPECT_NE(server.Stderr().find("Too many open files"), std::string::npos) << "the report hides the cause:\n"
                                                                                 << server.Stderr();
        EXPECT_FALSE(server.Exists("database.vddb")) << "a failed start-up saved the database";
    }
    // The sweep reaches both sides: too few descriptors to start, and enough to serve.
    EXPECT_GT(served, 0);
    EXPECT_LT(served, static_cast<int>(highest - lowest + 1));
}

}  // namespace
}  // namespace Valdrome::E2e
