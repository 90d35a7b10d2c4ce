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

namespace Valdrome::Caches::Testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "valdrome-db-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::perror("mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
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
