// Reading and writing the record map of a large served folder: 100,000 records.
#include <benchmark/benchmark.h>

#include "contracts/Meta.hpp"
#include "platform/time/CivilDate.hpp"

namespace {

using namespace Valdrome;

std::vector<RecordEntry> MakeRecords(bool nonAscii) {
    std::vector<RecordEntry> records;
    records.reserve(100'000);
    // A whole number of days in ticks, the base from which the access times climb.
    const int64_t start = CivilDate::ToDays(2026, 12, 19) * TicksPerDay;
    for (int i = 0; i < 100'000; ++i) {
        // Every tenth name carries a non-ASCII letter, as names in the wild do; the database
        // writes it as an escape.
        std::string key = (nonAscii && i % 10 == 0 ? "Caf\u00E9 Tool " : "Product Tool ") + std::to_string(i / 4) +
                          "::" + std::to_string(i % 7) + "." + std::to_string(i % 13) + ".0::" + (i % 2 ? "windows" : "linux");
        // For i = 10 with nonAscii the key is "Café Tool 2::3.10.0::linux" and the counter 370. Up
        // to four neighbours share a tool number, but i % 7 differs among them, so every key is
        // unique and the map keeps its full size when read back.
        records.emplace_back(std::move(key), DataClasses::DownloadRecord{static_cast<uint64_t>(i) * 37,
                                                                         {start + static_cast<int64_t>(i) * 12'345'678, 0}});
    }
    return records;
}

const std::vector<RecordEntry>& Records() {
    // Made once, on the first call. WriteRecords first calls this inside its timed loop, so that
    // one iteration also carries the making of the records.
    static const std::vector<RecordEntry> records = MakeRecords(true);
    return records;
}

const std::vector<RecordEntry>& AsciiRecords() {
    static const std::vector<RecordEntry> records = MakeRecords(false);
    return records;
}

void WriteRecords(benchmark::State& state, Escaping escaping) {
    std::string out;
    for (auto _ : state) {
        // clear() keeps the capacity in practice, so after the first iteration the string seldom
        // has to grow and the time is that of writing.
        out.clear();
        Meta::Write(out, std::span<const RecordEntry>(Records()), escaping);
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration writes the same text, so the size left by the last one times the iteration
    // count is the total.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    state.counters["json_bytes"] = static_cast<double>(out.size());
}

void BM_WriteRecordsDefaultEscaping(benchmark::State& state) { WriteRecords(state, Escaping::Default); }
void BM_WriteRecordsRelaxedEscaping(benchmark::State& state) { WriteRecords(state, Escaping::Relaxed); }

void ReadRecords(benchmark::State& state, const std::vector<RecordEntry>& records) {
    std::string json;
    // The text is prepared before the loop with default escaping, so only reading is timed.
    // Passing the records in as an argument also means they exist by then.
    Meta::Write(json, std::span<const RecordEntry>(records), Escaping::Default);
    for (auto _ : state) {
        auto read = Meta::ReadDownloadRecords(json);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
    state.counters["json_bytes"] = static_cast<double>(json.size());
}

void BM_ReadRecords(benchmark::State& state) { ReadRecords(state, Records()); }
// A text without a single escape.
void BM_ReadAsciiRecords(benchmark::State& state) { ReadRecords(state, AsciiRecords()); }

BENCHMARK(BM_WriteRecordsDefaultEscaping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecordsRelaxedEscaping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsciiRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
