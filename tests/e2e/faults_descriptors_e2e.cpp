// The server out of file descriptors: its limit is lowered while it runs and more clients
// connect than it has descriptors for. It must keep serving the connections it has, wait
// without spinning, and accept the waiting clients once descriptors are free again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <iostream>
#include <thread>

#include "e2e/load/ProcessProbe.hpp"
#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {
using namespace Load;

int HighestDescriptor(pid_t pid) {
    int highest = -1;
    for (const auto& entry : std::filesystem::directory_iterator(ProcPath(pid, "fd")))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    return highest;
}

TEST(DescriptorsExhausted, TheServerKeepsServingWaitsWithoutSpinningAndAcceptsAgain) {
    // The sanitizer runtimes open descriptors of their own (UBSan's type check probes memory
    // through a pipe, LeakSanitizer reads /proc at exit), so with none free they fail falsely.
    if (SanitizedBuild()) GTEST_SKIP() << "a sanitizer runtime cannot work without free descriptors";
    ASSERT_GT(RaiseOwnFileLimit(), 1000u);
    ServerOptions options;
    options.Files = {{"file/Tool v1.0_windows.zip", "zip bytes"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    if (!ProcFolder(server.Pid())) GTEST_SKIP() << "this /proc does not show the processes that this test starts";
    const int listeners = OpenSockets(server.Pid());
    {
        HttpClient warmUp(server.Port());
        ASSERT_TRUE(warmUp.Get("/f/Tool"));
        ASSERT_TRUE(warmUp.Get("/c/flush"));  // the log files are open from here on
    }
    ASSERT_TRUE(Tests::PollUntil([&] { return OpenSockets(server.Pid()) <= listeners; }, std::chrono::seconds(30)));

    // Room for a few connections only (the free numbers below the highest one in use count too).
    const int open = OpenDescriptors(server.Pid());
    const rlim_t limit = static_cast<rlim_t>(std::max(open + 6, HighestDescriptor(server.Pid()) + 1));
    const int spare = static_cast<int>(limit) - open;
    const rlimit low{limit, limit};
    ASSERT_EQ(::prlimit(server.Pid(), RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);

    const int clients = spare + 40;
    std::vector<std::unique_ptr<HttpClient>> connections;
    const std::string request = HttpClient::Format("GET", "/");
    for (int i = 0; i < clients; ++i) {
        connections.push_back(std::make_unique<HttpClient>(server.Port()));
        ASSERT_TRUE(connections.back()->Connected());
        ASSERT_TRUE(connections.back()->Send(request));
    }
    ASSERT_TRUE(Tests::PollUntil([&] { return rlim_t(OpenDescriptors(server.Pid())) >= limit; }, std::chrono::seconds(30)))
        << "the server never ran out of descriptors: " << OpenDescriptors(server.Pid()) << " open, limit " << limit
        << (server.Running() ? ", still running" : ", ended with " + std::to_string(server.Stop(SIGKILL))) << "; it printed:\n"
        << server.Stderr();

    // Out of descriptors: the connections it has still get answers, and it does not spin.
    std::vector<bool> answered(clients, false);
    int served = 0;
    for (int i = 0; i < clients; ++i) {
        auto answer = connections[i]->ReadResponse(false, std::chrono::milliseconds(served < spare ? 2000 : 50));
        if (!answer) continue;
        EXPECT_EQ(answer->Status, 200);
        answered[i] = true;
        ++served;
        auto again = connections[i]->Get("/");
        ASSERT_TRUE(again) << "a connection it had was not served again";
        EXPECT_EQ(again->Status, 200);
    }
    EXPECT_GT(served, 0);
    EXPECT_LT(served, clients) << "every client was accepted: the limit did not bite";
    const double cpuBefore = CpuSeconds(server.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the span whose CPU time is measured
    const double busy = CpuSeconds(server.Pid()) - cpuBefore;
    std::cout << "CPU time while out of descriptors: " << busy << " s in 2 s" << std::endl;
    EXPECT_LT(busy, 0.5) << "the server spins while it cannot accept";
    EXPECT_TRUE(server.Running());

    // Free descriptors by ending the served connections: the waiting clients are taken in turn,
    // each one ended once answered, so that it frees its descriptor for the next.
    for (int i = 0; i < clients; ++i)
        if (answered[i]) connections[i].reset();
    while (served < clients) {
        std::vector<pollfd> waits;
        std::vector<int> waiting;
        for (int i = 0; i < clients; ++i) {
            if (answered[i]) continue;
            waits.push_back({connections[i]->Descriptor(), POLLIN, 0});
            waiting.push_back(i);
        }
        ASSERT_GT(::poll(waits.data(), waits.size(), 10000), 0) << "no waiting client was taken once descriptors were free";
        for (size_t k = 0; k < waits.size(); ++k) {
            if (!waits[k].revents) continue;
            const int i = waiting[k];
            auto answer = connections[i]->ReadResponse();
            ASSERT_TRUE(answer) << "a waiting client was taken but not answered";
            EXPECT_EQ(answer->Status, 200);
            answered[i] = true;
            ++served;
            connections[i].reset();
        }
    }
    EXPECT_EQ(served, clients) << "clients that were never accepted after descriptors came free";
    EXPECT_TRUE(server.Running());
    connections.clear();
    EXPECT_EQ(server.Stop(SIGINT), 0) << server.Stderr();
}

}  // namespace
}  // namespace Valdrome::E2e
