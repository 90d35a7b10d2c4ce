// One middleware serves many request threads at once: every request still gets its own two
// lines, in order, and the lists answer the same on every thread.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "access/ApiLogCapture.hpp"
#include "access/AuthAndLogMiddleware.hpp"

namespace Valdrome::Middlewares {
namespace {

using Platform::HttpContext;
using Platform::IpAddress;

// Threads share one middleware and one log but no context, so a wrong status or a mixed-up line
// points to state shared inside the middleware.
TEST(MiddlewareConcurrency, RequestsOnManyThreadsKeepTheirLinesAndAnswers) {
    Testing::ApiLogCapture log;
    Configs::Config config;
    config.IpBlackLists = std::vector<Text>{std::string("10.0.0.0/24")};
    config.IpWhiteLists = std::vector<Text>{std::string("10.0.1.0-10.0.1.255")};
    AuthAndLogMiddleware middleware(config);

    constexpr int Threads = 8, Requests = 400;
    // One counter per thread, so the counting needs no lock; they are read after the joins.
    std::vector<int> wrong(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Requests; ++i) {
                HttpContext context;
                context.Method = "GET";
                context.Path = "/s/files";
                context.ClientAddress = IpAddress::FromV4(0x0A000000u | static_cast<uint32_t>((i % 3) << 8) | 7);
                context.TraceIdentifier = std::to_string(t) + ":" + std::to_string(i);
                middleware.InvokeAsync(context, [](HttpContext&) {});
                context.Complete();
                const int expected = i % 3 == 0 ? 499 : i % 3 == 1 ? 200 : 403;  // black, white, neither
                if (context.Status != expected) ++wrong[t];
            }
        });
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < Threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    std::map<std::string, std::vector<std::string>> byTrace;
    // The key is the text before the first "]", such as "[3:17". Lines of different requests may
    // interleave in the log, but each group keeps the order in which its own were written.
    for (const auto& message : log.Messages()) byTrace[message.substr(0, message.find(']'))].push_back(message);
    // 8 * 400 = 3200 different traces; a lost or damaged prefix would change the number.
    ASSERT_EQ(byTrace.size(), static_cast<std::size_t>(Threads * Requests));
    for (const auto& [trace, lines] : byTrace) {
        ASSERT_EQ(lines.size(), 2u) << trace;
        EXPECT_NE(lines[0].find(" GET http://"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(" GET /s/files returns "), std::string::npos) << lines[1];
    }
}

}  // namespace
}  // namespace Valdrome::Middlewares
