// The start-up scan of a large served folder, and selections from one and from eight threads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "cache/FileCacheCollection.hpp"

namespace {

namespace fs = std::filesystem;
using Valdrome::Caches::FileCacheCollection;

// Must stay a multiple of 10: the folder gives each product ten consecutive files, and
// BM_Selection takes FileCount / 10 as the number of products.
constexpr int FileCount = 100'000;

// 10,000 names with ten versions each, two of them with a second variant; made once.
class ServedFolder {
public:
    ServedFolder() {
        std::string pattern = (fs::temp_directory_path() / "valdrome-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
        // string and is copied to Path only afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        Path = pattern;
        for (int i = 0; i < FileCount; ++i) {
            const int version = i % 10;
            // For i = 57 the name is "Product5 v1.7_windows.zip"; versions 0 and 1 get "_linux"
            // instead.
            const std::string name = "Product" + std::to_string(i / 10) + " v1." + std::to_string(version) +
                                     (version < 2 ? "_linux" : "_windows") + ".zip";
            const int fd = open((Path / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) throw std::runtime_error("cannot create " + name);
            // Closed at once, as 100,000 open descriptors would run into the process limit. The
            // files stay empty.
            close(fd);
        }
        Source.Root = Path.string();
    }
    ~ServedFolder() {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument, so that failure
        // does not throw out of the destructor.
        fs::remove_all(Path, ignored);
    }
    std::unique_ptr<FileCacheCollection> Open() const {
        // The folder builder creates no file of this name, so the collection is given a database
        // path with nothing behind it.
        return std::make_unique<FileCacheCollection>(Source, (Path / "absent.vddb").string());
    }

    fs::path Path;
    Valdrome::Configs::FileSourceConfig Source;
};

const ServedFolder& Folder() {
    // Built on first use and shared by all benchmarks here. Initialization of a local static is
    // thread-safe, so the threaded benchmarks may reach it together.
    static const ServedFolder folder;
    return folder;
}

void BM_StartUpScan(benchmark::State& state) {
    const auto& folder = Folder();
    for (auto _ : state) {
        auto caches = folder.Open();
        benchmark::DoNotOptimize(caches.get());
        // Tearing down the collection is kept out of the scan time; the reset must therefore stand
        // between pause and resume.
        state.PauseTiming();
        caches.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = FileCount;
}
BENCHMARK(BM_StartUpScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Selection(benchmark::State& state) {
    // All threads query this one collection, so the eight-thread run also shows what sharing
    // costs. Folder() finishes its own static first, so at exit the collection is destroyed before
    // the folder.
    static const auto caches = Folder().Open();
    // Spreads the threads over different products: thread 0 asks for product0, thread 7 for
    // product6979. The lower-case p differs from the names on disk, so the lookup has to ignore
    // case to succeed.
    const std::string name = "product" + std::to_string(state.thread_index() * 997 % (FileCount / 10));
    std::string path;
    for (auto _ : state) {
        // Every product has a version 1.5, so a miss means a broken lookup and is reported as an
        // error.
        if (!caches->TryGetPath(name, "1.5", std::nullopt, path)) state.SkipWithError("not found");
        benchmark::DoNotOptimize(path.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Selection)->Threads(1)->Threads(8)->UseRealTime();

void BM_SelectionOfOneFile(benchmark::State& state) {
    static const auto caches = Folder().Open();
    std::string path;
    for (auto _ : state) {
        // With neither version nor variant given, the collection has to choose among the ten files
        // of Product42, and all threads ask for the same name.
        if (!caches->TryGetPath("Product42", std::nullopt, std::nullopt, path)) state.SkipWithError("not found");
        benchmark::DoNotOptimize(path.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectionOfOneFile)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
