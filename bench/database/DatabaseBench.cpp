// Save and load of a database of 100,000 records, and the steps that make up a save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cache/Database.hpp"
#include "cache/DatabaseGzip.hpp"

namespace {

using namespace Valdrome;
using namespace Valdrome::Caches;

// LoadDatabase compares the loaded table's size with this number, so MakeTable must produce
// exactly this many distinct keys.
constexpr std::size_t Records = 100'000;

RecordTable MakeTable() {
    RecordTable table;
    table.Reserve(Records);
    for (std::size_t i = 0; i < Records; ++i) {
        auto record = std::make_shared<DataClasses::DownloadRecord>();
        record->Counter = i * 7919;
        record->LastAccess = DateTimeOffset{UnixEpochTicks + static_cast<int64_t>(i) * 12'345'678'901, 0};
        const std::string version = "1." + std::to_string(i % 17) + "." + std::to_string(i % 5);
        // Twenty neighbours share a tool name. Within them i % 17 repeats only at a distance of
        // 17, where i % 5 differs: i = 20 gives "Tool 1::1.3.0::linux" and i = 37 gives "Tool
        // 1::1.3.2::windows". Without that, Set would meet equal keys and the count would fall
        // short.
        table.Set("Tool " + std::to_string(i / 20) + "::" + version + "::" + (i % 2 ? "windows" : "linux"),
                  std::move(record));
    }
    return table;
}

// What the save does under the name-table lock: copy every key with its two values.
std::vector<RecordEntry> Copy(const RecordTable& table) {
    std::vector<RecordEntry> copy;
    copy.reserve(table.Size());
    // Dereferencing copies the values out of the shared record, so the copy no longer depends on
    // the table.
    for (const auto& [key, record] : table) copy.emplace_back(key, *record);
    return copy;
}

struct Folder {
    std::string Path;
    Folder() {
        Path = (std::filesystem::temp_directory_path() / "valdrome-bench-XXXXXX").string();
        // mkdtemp replaces the X characters within Path itself, so after this call Path names the
        // real folder.
        if (::mkdtemp(Path.data()) == nullptr) throw std::runtime_error("Cannot make a temporary folder");
    }
    ~Folder() { std::filesystem::remove_all(Path); }
};

void CopyUnderLock(benchmark::State& state) {
    const RecordTable table = MakeTable();
    for (auto _ : state) benchmark::DoNotOptimize(Copy(table));
}
BENCHMARK(CopyUnderLock)->Unit(benchmark::kMillisecond);

void WriteJson(benchmark::State& state) {
    const auto copy = Copy(MakeTable());
    for (auto _ : state) {
        // A new string each time, so its growth is part of the measured cost.
        std::string json;
        Meta::Write(json, copy, Escaping::Default);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(WriteJson)->Unit(benchmark::kMillisecond);

void Compress(benchmark::State& state) {
    std::string json;
    // The temporary table lives until the end of this statement; only the JSON text is kept for
    // the loop.
    Meta::Write(json, Copy(MakeTable()), Escaping::Default);
    for (auto _ : state) benchmark::DoNotOptimize(GzipCompress(json));
    state.counters["json_bytes"] = static_cast<double>(json.size());
}
BENCHMARK(Compress)->Unit(benchmark::kMillisecond);

void Decompress(benchmark::State& state) {
    std::string json;
    Meta::Write(json, Copy(MakeTable()), Escaping::Default);
    // Compressed once up front, so the loop times decompression alone.
    const std::string gz = GzipCompress(json);
    for (auto _ : state) benchmark::DoNotOptimize(GzipDecompress(gz));
}
BENCHMARK(Decompress)->Unit(benchmark::kMillisecond);

void SaveDatabase(benchmark::State& state) {
    // Declared before everything that uses the folder, and so removed last, when the function
    // returns.
    const Folder folder;
    const std::string db = folder.Path + "/database.vddb";
    const RecordTable table = MakeTable();
    for (auto _ : state) {
        // The copy belongs to the measured save, as CopyUnderLock and WriteJson time its parts
        // separately.
        const auto copy = Copy(table);
        if (!WriteDatabase(db, copy)) state.SkipWithError("save failed");
    }
    // Read while the folder still exists; its destructor runs after this line.
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(db));
}
// Real time is used because waiting for the disk would not show up in CPU time.
BENCHMARK(SaveDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadDatabase(benchmark::State& state) {
    const Folder folder;
    const std::string db = folder.Path + "/database.vddb";
    if (!WriteDatabase(db, Copy(MakeTable()))) state.SkipWithError("save failed");
    for (auto _ : state) {
        // The qualifier is needed: inside this function the plain name finds the benchmark itself,
        // not the loader.
        auto table = Caches::LoadDatabase(db);
        // Guards against timing a load that lost records, which would look fast.
        if (table.Size() != Records) state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(LoadDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
