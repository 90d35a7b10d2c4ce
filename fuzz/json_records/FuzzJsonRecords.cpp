// Any bytes given as the record map: a map that reads is written again under each escaping
// and must read back to the same keys and records in the same order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "contracts/Meta.hpp"

namespace {

using Valdrome::Escaping;
using Valdrome::Meta;
using Valdrome::RecordEntry;

void CheckRoundTrip(const std::vector<RecordEntry>& records, Escaping escaping) {
    std::string json;
    Meta::Write(json, std::span<const RecordEntry>(records), escaping);
    const auto again = Meta::ReadDownloadRecords(json);
    if (!again || again->Size() != records.size()) std::abort();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [key, value] = again->Entries()[i];
        if (key != records[i].first || !value || !(*value == records[i].second)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::optional<Valdrome::OrderedMap<std::optional<Valdrome::DataClasses::DownloadRecord>>> read;
    try {
        read = Meta::ReadDownloadRecords({reinterpret_cast<const char*>(data), size});
    } catch (const Valdrome::JsonError&) {
        return 0;
    }
    if (!read) return 0;
    std::vector<RecordEntry> records;
    for (const auto& [key, value] : *read) {
        if (value) records.emplace_back(key, *value);
    }
    CheckRoundTrip(records, Escaping::Default);
    CheckRoundTrip(records, Escaping::Relaxed);
    return 0;
}
