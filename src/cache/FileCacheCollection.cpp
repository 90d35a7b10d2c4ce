/*
 * Ties the folder, the name table and the download records together. File names from the start-up
 * scan and from watcher events go through the same pattern match into CreateCache and DeleteCache,
 * which expect the exclusive lock to be held already. Each cached file shares its record with the
 * record table, so a download counted during a selection shows up in the next save. Lookups run
 * side by side under the shared lock, while snapshots and copies shut them out.
 */
#include "cache/FileCacheCollection.hpp"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

#include "cache/CaseFolding.hpp"
#include "cache/Database.hpp"
#include "cache/FileNamePattern.hpp"
#include "cache/FolderScan.hpp"
#include "cache/FolderWatcher.hpp"
#include "cache/NameTable.hpp"
#include "cache/NameTableLock.hpp"
#include "cache/StringExtension.hpp"
#include "platform/text/UnicodeWhiteSpace.hpp"

namespace Valdrome::Caches {

using Utilities::StringExtension;

// The name-table lock guards the name table, everything reached from it and the records.
// Selections hold it shared and count under their entry's own lock; everything that changes
// the tables, and everything that reads a record's values wholesale, holds it exclusively.
struct FileCacheCollection::State {
    State(const Configs::FileSourceConfig& source, std::string databasePath);

    // Both return false when the name does not fit the pattern or its version does not read; the
    // callers here ignore that, so foreign files in the folder are simply passed over.
    bool CreateCache(std::string_view relativePath);
    bool DeleteCache(std::string_view relativePath);
    void InitializeCaches(const std::string& root);
    std::unique_ptr<FolderWatcher> InitializeFileSystemWatcher(const std::string& root);
    // Each folder event is applied whole under the lock; a rename as one step.
    void OnFileCreated(const std::string& name);
    void OnFileDeleted(const std::string& name);
    void OnFileRenamed(const std::string& from, const std::string& to);
    // A blank version text counts as 0.0; false when a written one does not read.
    static bool ReadFileVersion(const std::string& text, Version& version);

    // An own copy, because each FileCache keeps a pointer to its DefaultVariants; it is declared
    // before CachesByName and so outlives the caches.
    Configs::FileSourceConfig FileSource;
    std::string DatabasePath;
    // Holds an entry for each key loaded or seen in the folder. Deleting a file leaves its entry
    // here.
    RecordTable Records;
    NameTable CachesByName;
    std::unique_ptr<Caches::FileNamePattern> FileNamePattern;
    mutable NameTableLock Lock;
    // Last, so that its thread stops before the tables it feeds are gone.
    std::unique_ptr<FolderWatcher> Watcher;
};

FileCacheCollection::State::State(const Configs::FileSourceConfig& source, std::string databasePath)
    : FileSource(source), DatabasePath(std::move(databasePath)) {
    // The records must be loaded before the scan, so that files found there join their earlier
    // counts instead of starting from new records. The pattern must exist by then too, since
    // CreateCache matches against it.
    Records = LoadDatabase(DatabasePath);
    FileNamePattern = std::make_unique<Caches::FileNamePattern>(FileSource);
    if (!FileSource.Root) throw std::runtime_error("FileSource.Root is null.");
    InitializeCaches(*FileSource.Root);
    Watcher = InitializeFileSystemWatcher(*FileSource.Root);
    Watcher->Start();
}

bool FileCacheCollection::State::ReadFileVersion(const std::string& text, Version& version) {
    // Parsing is tried first, so only text that does not parse is tested for blankness. A file
    // name without a version part arrives here as an empty string and gets 0.0.
    if (StringExtension::TryParseVersion(text, version)) return true;
    if (!Platform::IsUnicodeWhiteSpaceOnly(text)) return false;
    version = Version{0, 0};
    return true;
}

bool FileCacheCollection::State::CreateCache(std::string_view relativePath) {
    FileNameParts parts;
    if (!FileNamePattern->Match(relativePath, parts)) return false;
    Version version;
    if (!ReadFileVersion(parts.Version, version)) return false;
    FileCache& cache = CachesByName.GetOrAdd(parts.Name, &FileSource.DefaultVariants);
    // The record comes first, so a file that loses its slot to an earlier one still has its
    // own key counted in the database.
    auto& record = Records.TryAdd(parts.Name + "::" + parts.Version + "::" + parts.Variant, nullptr);
    // A key that already has a record keeps it, with its counts; only an empty slot gets a new
    // one. The key uses the texts as they stand in the file name, so App, 1.2 and x64 give
    // "App::1.2::x64".
    if (!record) record = std::make_shared<DataClasses::DownloadRecord>();
    cache.AddFile(version, std::move(parts.Variant), std::string(relativePath), record);
    return true;
}

// Takes the file out of the name table only. Its download record stays in Records, so a file that
// comes back under the same key carries on with the old count.
bool FileCacheCollection::State::DeleteCache(std::string_view relativePath) {
    FileNameParts parts;
    if (!FileNamePattern->Match(relativePath, parts)) return false;
    FileCache* cache = CachesByName.Find(parts.Name);
    if (!cache) return false;
    Version version;
    if (!ReadFileVersion(parts.Version, version)) return false;
    const auto found = cache->Versions.find(version);
    if (found == cache->Versions.end()) return false;
    return found->second.Remove(parts.Variant);
}

void FileCacheCollection::State::InitializeCaches(const std::string& root) {
    const auto fullPath = ServedFolderFullPath(root);
    // Held over the whole scan, because CreateCache changes the tables and takes no lock itself.
    const std::unique_lock lock(Lock);
    EnumerateFiles(fullPath, [this](std::string_view relativePath) { CreateCache(relativePath); });
}

std::unique_ptr<FolderWatcher> FileCacheCollection::State::InitializeFileSystemWatcher(const std::string& root) {
    FolderWatcher::Handlers handlers;
    // The handlers run on the watcher's thread and capture this, which stays valid because State
    // sits behind a unique_ptr and stops the watcher first when it is destroyed.
    handlers.Created = [this](const std::string& name) { OnFileCreated(name); };
    handlers.Deleted = [this](const std::string& name) { OnFileDeleted(name); };
    handlers.Renamed = [this](const std::string& from, const std::string& to) { OnFileRenamed(from, to); };
    return std::make_unique<FolderWatcher>(root, std::move(handlers));
}

void FileCacheCollection::State::OnFileCreated(const std::string& name) {
    const std::unique_lock lock(Lock);
    CreateCache(name);
}

void FileCacheCollection::State::OnFileDeleted(const std::string& name) {
    const std::unique_lock lock(Lock);
    DeleteCache(name);
}

void FileCacheCollection::State::OnFileRenamed(const std::string& from, const std::string& to) {
    const std::unique_lock lock(Lock);
    // Either half may do nothing: renaming a file from a name outside the pattern to a matching
    // one just adds it, and the reverse just removes it. With one lock around both, no lookup sees
    // the state in between.
    DeleteCache(from);
    CreateCache(to);
}

FileCacheCollection::FileCacheCollection(const Configs::FileSourceConfig& source, std::string databasePath)
    : state_(std::make_unique<State>(source, std::move(databasePath))) {}

FileCacheCollection::~FileCacheCollection() = default;

bool FileCacheCollection::TryGetPath(std::string_view name, const Text& version, const Text& variant,
                                     std::string& path) {
    // Folding needs no shared data, so it is done before the lock to keep the locked part short.
    const std::string folded = FoldCase(name);
    const std::shared_lock lock(state_->Lock);
    const FileCache* cache = state_->CachesByName.FindFolded(folded);
    if (!cache) {
        path.clear();
        return false;
    }
    return cache->TryGetPath(version, variant, path);
}

PathsSnapshot FileCacheCollection::GetAllPaths() const {
    PathsSnapshot snapshot;
    // Exclusive although the tables are only read: selections change the counters in the records
    // while they hold the shared lock, and this keeps them out. The two methods below do the same.
    const std::unique_lock lock(state_->Lock);
    state_->CachesByName.ForEach(
        [&](const std::string& name, const FileCache& cache) { snapshot.Set(name, cache.GetAllPaths()); });
    return snapshot;
}

DownloadsSnapshot FileCacheCollection::GetAllDownloadRecords() const {
    DownloadsSnapshot snapshot;
    const std::unique_lock lock(state_->Lock);
    state_->CachesByName.ForEach(
        [&](const std::string& name, const FileCache& cache) { snapshot.Set(name, cache.GetDownloadRecords()); });
    return snapshot;
}

std::vector<RecordEntry> FileCacheCollection::CopyRecords() const {
    std::vector<RecordEntry> copy;
    const std::unique_lock lock(state_->Lock);
    copy.reserve(state_->Records.Size());
    // A key without a record is copied with default values, so the copy has one entry for each
    // key.
    for (const auto& [key, record] : state_->Records) copy.emplace_back(key, record ? *record : DataClasses::DownloadRecord{});
    return copy;
}

// CopyRecords returns, and so releases the lock, before WriteDatabase starts; slow disk work does
// not hold up lookups.
bool FileCacheCollection::SaveDatabase(const std::string& path) { return WriteDatabase(path, CopyRecords()); }

void FileCacheCollection::Dispose() { SaveDatabase(state_->DatabasePath); }

}  // namespace Valdrome::Caches
