// The per-request work of the host that does not touch the network: parsing a typical head,
// choosing the endpoint and writing the answer head.
#include <benchmark/benchmark.h>

#include "platform/http/RequestParser.hpp"
#include "platform/http/ResponseHead.hpp"
#include "platform/http/Router.hpp"

namespace {

using namespace Valdrome::Platform;

// The closing empty line completes the head, so a single Parse call has all it needs.
const std::string Request =
    "GET /f/Tool?v=1.2&a=windows HTTP/1.1\r\nHost: downloads.example.org\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\n"
    "Accept: */*\r\nAccept-Encoding: gzip, deflate, br\r\nX-Forwarded-For: 203.0.113.9\r\n"
    "X-Forwarded-Proto: https\r\nReferer: https://example.org/downloads\r\n\r\n";

void ParseHead(benchmark::State& state) {
    RequestParser parser;
    RequestHead head;
    for (auto _ : state) {
        // The parser keeps state between calls, so each iteration has to start it afresh on the
        // same text.
        parser.Reset();
        auto result = parser.Parse(Request, head);
        benchmark::DoNotOptimize(result);
    }
    // Every iteration takes the same request, so the bytes are simply the iteration count times
    // its length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Request.size()));
}
BENCHMARK(ParseHead);

void MatchRoute(benchmark::State& state) {
    Router router;
    RouteBuilder app(router, "");
    // "/f/Tool" fits only "/f/{file}": the fixed paths differ and "/{file}" has a single segment.
    // The other routes are there to give the router a table of realistic size to choose from.
    for (const char* path : {"/", "/favicon.ico", "/robot.txt", "/c/flush", "/c/save", "/s/files", "/s/downloads",
                             "/f/{file}", "/{file}"})
        app.MapGet(path, [](HttpContext&) { return ResultPtr(); });
    for (auto _ : state) {
        auto match = router.Match("GET", "/f/Tool");
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(MatchRoute);

void WriteHead(benchmark::State& state) {
    HttpContext context;
    // The headers are set once, so the loop times only turning them into text.
    context.SetHeader("Content-Type", "application/octet-stream");
    context.SetHeader("Last-Modified", "Mon, 21 Dec 2026 21:01:26 GMT");
    context.SetHeader("Content-Disposition", "attachment; filename=\"Tool v1.2_windows.zip\"");
    std::string out;
    for (auto _ : state) {
        // The writer's output goes into the same string, so without this it would grow with each
        // iteration and reallocation would enter the figures.
        out.clear();
        WriteResponseHead(out, context, 1024, true, false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(WriteHead);

}  // namespace

BENCHMARK_MAIN();
