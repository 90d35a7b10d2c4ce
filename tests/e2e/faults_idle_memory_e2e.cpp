// Idle keep-alive connections after large requests: each has sent a head of 30 KiB (one long
// header, or many short ones) and had its answer, and now waits. What the server holds for them
// must shrink back to small buffers.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/load/ProcessProbe.hpp"
#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {
using namespace Load;

constexpr int Idlers = 1000;
constexpr uint64_t AllowedKiBEach = 64;

std::vector<std::string> ShortHeaders() {
    std::vector<std::string> lines;
    for (size_t bytes = 0, i = 10000; bytes < 30 * 1024; ++i) {
        lines.push_back("X-" + std::to_string(i) + ": abc");
        bytes += lines.back().size() + 2;
    }
    return lines;
}

struct HeadShape {
    const char* name;
    std::vector<std::string> headerLines;
};

class IdleConnections : public ::testing::TestWithParam<HeadShape> {};

TEST_P(IdleConnections, GiveBackTheBuffersOfTheirLargeHeads) {
    // AddressSanitizer keeps freed memory in quarantine on purpose.
    if (SanitizedBuild()) GTEST_SKIP() << "a sanitizer's allocator keeps what the server frees";
    ASSERT_GT(RaiseOwnFileLimit(), uint64_t(Idlers + 100));
    ServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Stderr();
    if (!ProcFolder(server.Pid())) GTEST_SKIP() << "this /proc does not show the server";
    {
        HttpClient warmUp(server.Port());
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(warmUp.Get("/"));
    }
    const uint64_t before = ResidentKiB(server.Pid());

    // Every head is sent before any answer is read, so that the server holds them all at once.
    const std::string request = HttpClient::Format("GET", "/", GetParam().headerLines);
    std::vector<std::unique_ptr<HttpClient>> idlers;
    for (int i = 0; i < Idlers; ++i) {
        idlers.push_back(std::make_unique<HttpClient>(server.Port()));
        ASSERT_TRUE(idlers.back()->Send(request));
    }
    for (auto& idler : idlers) {
        auto answer = idler->ReadResponse();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->Status, 200);
    }
    const uint64_t after = ResidentKiB(server.Pid());
    const uint64_t each = after > before ? (after - before) / Idlers : 0;
    std::cout << "resident: " << before << " KiB before, " << after << " KiB with " << Idlers
              << " idle connections: " << each << " KiB each" << std::endl;
    EXPECT_LE(each, AllowedKiBEach);
    for (auto& idler : idlers) EXPECT_FALSE(idler->WaitClosed(std::chrono::milliseconds(0)));
    EXPECT_EQ(server.Stop(SIGINT), 0) << server.Stderr();
}

void PrintTo(const HeadShape& shape, std::ostream* out) { *out << shape.name; }

INSTANTIATE_TEST_SUITE_P(Heads, IdleConnections,
                         ::testing::Values(HeadShape{"OneLongHeader", {"X-Pad: " + std::string(30 * 1024, 'p')}},
                                           HeadShape{"ManyShortHeaders", ShortHeaders()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Valdrome::E2e
