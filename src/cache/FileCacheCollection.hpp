#pragma once
// The file cache of the whole service: the case-insensitive name table, the table of download
// records, the file-name pattern and the folder watcher.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/Config.hpp"
#include "contracts/Meta.hpp"

namespace Valdrome::Caches {

class FileCacheCollection {
public:
    // Loads the database, builds the pattern, scans the served folder and starts the watcher.
    // Failures throw and end start-up.
    FileCacheCollection(const Configs::FileSourceConfig& source, std::string databasePath);
    ~FileCacheCollection();
    FileCacheCollection(const FileCacheCollection&) = delete;
    FileCacheCollection& operator=(const FileCacheCollection&) = delete;

    // Looks the name up (letter case ignored) and selects a file under the name-table lock;
    // counts the download on success and gives the path relative to the served folder.
    bool TryGetPath(std::string_view name, const Text& version, const Text& variant, std::string& path);

    PathsSnapshot GetAllPaths() const;
    DownloadsSnapshot GetAllDownloadRecords() const;

    // Every record key with its record's values, in the table's order, copied under the lock.
    std::vector<RecordEntry> CopyRecords() const;

    // Copies the records under the lock, writes them outside it. False on failure (printed).
    bool SaveDatabase(const std::string& path);
    // Saves once more to the database path given at construction.
    void Dispose();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Valdrome::Caches
