// The per-download work of the file answer before the kernel sends the body.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "endpoints/ConditionalRequest.hpp"
#include "endpoints/ContentDisposition.hpp"
#include "endpoints/FileResult.hpp"
#include "platform/text/HttpDate.hpp"

namespace {

using namespace Valdrome::Routes;

void BM_ContentDisposition(benchmark::State& state) {
    // A folder part, a space and a two-byte UTF-8 letter make the name more demanding than plain
    // ASCII.
    const std::string name = "sub/Caf\xC3\xA9 v1.2.3_windows.zip";
    for (auto _ : state) benchmark::DoNotOptimize(ContentDisposition::Attachment(name));
}
BENCHMARK(BM_ContentDisposition);

void BM_HttpDateFormat(benchmark::State& state) {
    int64_t seconds = 1'700'000'000;
    // The second advances on each call, so no two calls format the same date.
    for (auto _ : state) benchmark::DoNotOptimize(Valdrome::Platform::HttpDate::Format(seconds++));
}
BENCHMARK(BM_HttpDateFormat);

void BM_ConditionalJudge(benchmark::State& state) {
    // This date is exactly 1,700,000,000 seconds after the epoch, equal to the number passed to
    // Judge below, so the comparison sits on the boundary.
    const std::optional<std::string> since = std::string("Tue, 14 Nov 2023 22:13:20 GMT");
    for (auto _ : state)
        benchmark::DoNotOptimize(ConditionalRequest::Judge(since, std::nullopt, 1'700'000'000, 1'800'000'000));
}
BENCHMARK(BM_ConditionalJudge);

// Open, fstat, headers: what a 200 download costs in the handler.
void BM_FileAnswer(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "valdrome-bench-Tool v1.0_windows.zip";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the first Open reads the file.
    std::ofstream(path, std::ios::binary) << std::string(1024, 'x');
    for (auto _ : state) {
        auto result = FileResult::Open(path.string(), "Tool v1.0_windows.zip");
        // A fresh context per iteration, so no header or file from the previous answer carries
        // over.
        Valdrome::Platform::HttpContext context;
        result->Execute(context);
        benchmark::DoNotOptimize(context.FileLength);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_FileAnswer);

}  // namespace

BENCHMARK_MAIN();
