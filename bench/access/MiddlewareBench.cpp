// The access stage's cost per request: empty lists, and 1,000-entry lists that the client misses.
#include <benchmark/benchmark.h>

#include "access/AuthAndLogMiddleware.hpp"

namespace {

using Valdrome::Text;
using Valdrome::Middlewares::AuthAndLogMiddleware;
using Valdrome::Platform::HttpContext;
using Valdrome::Platform::IpAddress;

// 1,000 entries of every kind: IPv4 networks, IPv4 ranges, single addresses and IPv6 networks.
std::vector<Text> ThousandEntries() {
    std::vector<Text> entries;
    for (int i = 0; i < 1000; ++i) {
        const std::string a = std::to_string(10 + i % 200), b = std::to_string(i % 250);
        switch (i % 4) {
        case 0: entries.emplace_back(a + "." + b + ".0.0/16"); break;
        case 1: entries.emplace_back(a + "." + b + ".1.1-" + a + "." + b + ".1.200"); break;
        case 2: entries.emplace_back(a + "." + b + ".2.3"); break;
        default: entries.emplace_back("2001:db8:" + std::to_string(i) + "::/48"); break;
        }
    }
    return entries;
}

HttpContext Request(const char* path, const char* client) {
    HttpContext context;
    context.Method = "GET";
    context.Path = path;
    context.Headers.push_back({"Host", "localhost:5269"});
    // The parse result is dereferenced unchecked, so client must be a literal that reads as an
    // address.
    context.ClientAddress = *IpAddress::Parse(client);
    context.TraceIdentifier = "0HN1:00000001";
    return context;
}

void RunRequests(benchmark::State& state, const Valdrome::Configs::Config& config, const char* path, const char* client) {
    // Built once, ahead of the loop, so the cost of constructing it from 1,000-entry lists stays
    // out of the per-request time.
    AuthAndLogMiddleware middleware(config);
    auto context = Request(path, client);
    // Stands for the rest of the pipeline and does next to nothing, which leaves the middleware's
    // own work as the measured part. DoNotOptimize keeps the read of Status alive.
    const std::function<void(HttpContext&)> next = [](HttpContext& c) { benchmark::DoNotOptimize(c.Status); };
    for (auto _ : state) {
        // One context serves every iteration, so the status is put back before each request.
        context.Status = 200;
        middleware.InvokeAsync(context, next);
        context.Complete();  // the response line, as the connection has it written
    }
}

void EmptyLists(benchmark::State& state) { RunRequests(state, {}, "/f/Tool", "203.0.113.7"); }

void ThousandEntryListsDownload(benchmark::State& state) {
    Valdrome::Configs::Config config;
    config.IpBlackLists = ThousandEntries();
    config.IpWhiteLists = ThousandEntries();
    RunRequests(state, config, "/f/Tool", "203.0.113.7");
}

// The status path scans both lists.
void ThousandEntryListsStatusPath(benchmark::State& state) {
    Valdrome::Configs::Config config;
    config.IpBlackLists = ThousandEntries();
    config.IpWhiteLists = ThousandEntries();
    RunRequests(state, config, "/s/files", "203.0.113.7");
}

void ThousandEntryScan(benchmark::State& state) {
    // Parsing the entries happens here, outside the timing; the loop measures the lookup alone.
    const auto list = AuthAndLogMiddleware::InitializeIpList(ThousandEntries());
    const auto client = *IpAddress::Parse("203.0.113.7");
    for (auto _ : state) benchmark::DoNotOptimize(list.AnyMatch(client));
}

// What the index saves: each of the 1,000 matchers asked in turn.
void ThousandEntryEachMatcher(benchmark::State& state) {
    const auto list = AuthAndLogMiddleware::InitializeIpList(ThousandEntries());
    const auto client = *IpAddress::Parse("203.0.113.7");
    for (auto _ : state) {
        bool any = false;
        // The || stops asking after the first match. Since this client matches no entry, the loop
        // pays for all 1,000 calls.
        for (const auto& matcher : list) any = any || matcher->IsMatch(client);
        benchmark::DoNotOptimize(any);
    }
}

// The two api lines alone, without the logger.
void LogLines(benchmark::State& state) {
    // The space in the path gives the line builders a character that a plain name would not.
    const auto context = Request("/f/My Tool", "203.0.113.7");
    for (auto _ : state) {
        benchmark::DoNotOptimize(AuthAndLogMiddleware::RequestLine(context));
        benchmark::DoNotOptimize(AuthAndLogMiddleware::ResponseLine(context));
    }
}

BENCHMARK(EmptyLists);
BENCHMARK(ThousandEntryListsDownload);
BENCHMARK(ThousandEntryListsStatusPath);
BENCHMARK(ThousandEntryScan);
BENCHMARK(ThousandEntryEachMatcher);
BENCHMARK(LogLines);

}  // namespace

BENCHMARK_MAIN();
