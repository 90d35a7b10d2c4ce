// Reads any bytes as a database file. The first byte chooses whether the rest is the file
// itself or the JSON text inside a well-formed gzip member. What reads must write back and
// read again to the same records.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "cache/Database.hpp"
#include "cache/DatabaseGzip.hpp"

using namespace Valdrome;
using namespace Valdrome::Caches;

namespace {

std::vector<RecordEntry> Entries(const RecordTable& table) {
    std::vector<RecordEntry> entries;
    for (const auto& [key, record] : table) entries.emplace_back(key, *record);
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = (data[0] & 1) != 0 ? GzipCompress(rest) : rest;
    RecordTable table;
    try {
        table = ReadDatabase(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const auto entries = Entries(table);
    const std::string written = FormatDatabase(entries);
    const auto again = Entries(ReadDatabase(written));
    if (again != entries) std::abort();
    if (FormatDatabase(again) != written) std::abort();
    return 0;
}
