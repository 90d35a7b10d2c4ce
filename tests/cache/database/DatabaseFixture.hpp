#pragma once
// A temporary folder per test, and the few file and record helpers the database tests share.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cache/Database.hpp"
#include "cache/support/TempFolder.hpp"

namespace Valdrome::Caches::Testing {

// The cache tests' temporary folder, with the file names as the database functions take them.
class TempFolder : public Tests::TempFolder {
public:
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A child process; output still buffered is written first, so that only one process writes it.
inline pid_t Fork() {
    std::fflush(nullptr);
    return ::fork();
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// Keys k0 .. k(n-1), every record counted `counter` times.
inline std::vector<RecordEntry> UniformRecords(std::size_t n, uint64_t counter) {
    std::vector<RecordEntry> records;
    records.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        DataClasses::DownloadRecord record;
        record.Counter = counter;
        record.LastAccess = DateTimeOffset{UnixEpochTicks + static_cast<int64_t>(i) * TicksPerSecond, 0};
        std::string key = "k";
        key += std::to_string(i);
        records.emplace_back(std::move(key), record);
    }
    return records;
}

inline std::vector<RecordEntry> Entries(const RecordTable& table) {
    std::vector<RecordEntry> entries;
    for (const auto& [key, record] : table) entries.emplace_back(key, *record);
    return entries;
}

}  // namespace Valdrome::Caches::Testing
