// Lines per second into one buffered log file (api.log), from one and from eight threads.
// A download costs three lines, so the log must keep far ahead of the server.
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "logging/LogHelper.hpp"

namespace {

using Valdrome::Utilities::LogHelper;

void ApiLines(benchmark::State& state) {
    const auto api = LogHelper::GetLogger("Api");
    const std::string line = "GET http://localhost:5269/f/Tool?v=1.2&a=windows HTTP/1.1 from 203.0.113.7 trace 0HMVD8G2K3L5Q:0000000" +
                             std::to_string(state.thread_index());
    for (auto _ : state) api->info(std::string_view(line));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size() + 23));
}
BENCHMARK(ApiLines)->Threads(1)->Threads(8)->UseRealTime();

// A program line: thread name, source, level word, message built by LogHelper.
void DownloadLines(benchmark::State& state) {
    for (auto _ : state) LogHelper::LogDownload("./file/Tool v1.2_windows.zip", "curl/8.0", "203.0.113.7", std::nullopt);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DownloadLines)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / ("valdrome-logbench-" + std::to_string(::getpid()));
    Valdrome::Utilities::LogSettings settings;
    settings.Folder = folder;
    LogHelper::Configure(settings);
    benchmark::RunSpecifiedBenchmarks();
    LogHelper::Shutdown();
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
