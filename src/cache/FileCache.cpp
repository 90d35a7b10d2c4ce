/*
 * Answers a request in two steps: first a version is chosen, then a variant within that version
 * alone, and the hit is counted through its entry. The version map runs from newest to oldest, and
 * the selection relies on that order, while the listing methods walk it backwards. No lock is
 * taken here, so callers must hold one.
 */
#include "cache/FileCache.hpp"

#include "cache/StringExtension.hpp"
#include "platform/text/UnicodeWhiteSpace.hpp"

namespace Valdrome::Caches {

using Utilities::StringExtension;

bool MatchesRequestedVersion(const Version& requested, const Version& candidate) {
    // A negative Build in the request stands for no build, so 1.2 matches both 1.2.3 and 1.2.7,
    // while 1.2.3 matches only the former.
    return requested.Major == candidate.Major && requested.Minor == candidate.Minor &&
           (requested.Build < 0 || requested.Build == candidate.Build);
}

void FileCache::AddFile(const Version& version, std::string variant, std::string path,
                        std::shared_ptr<DataClasses::DownloadRecord> record) {
    VariantTable& variants = Versions[version];
    if (variants.Find(variant)) return;
    variants.TryAdd(std::move(variant), std::make_unique<FileVariant>(std::move(path), std::move(record)));
}

const VariantTable* FileCache::ChooseVersion(const Text& version) const {
    // A null or blank version means the newest one. Dereferencing begin() needs a map with
    // entries, which TryGetPath checks first.
    if (!version || Platform::IsUnicodeWhiteSpaceOnly(*version)) return &Versions.begin()->second;
    Version requested;
    if (!StringExtension::TryParseVersion(*version, requested)) return nullptr;
    if (const auto exact = Versions.find(requested); exact != Versions.end()) return &exact->second;
    // The map is in descending order, so the first match is the newest: with 1.2.7 and 1.2.3
    // present, a request for 1.2 gives 1.2.7, unless the exact lookup above has already hit.
    for (const auto& [candidate, variants] : Versions) {
        if (MatchesRequestedVersion(requested, candidate)) return &variants;
    }
    return nullptr;
}

FileVariant* FileCache::ChooseVariant(const VariantTable& variants, const Text& variant) const {
    const std::string_view key =
        variant && !Platform::IsUnicodeWhiteSpaceOnly(*variant) ? Platform::TrimUnicodeWhiteSpace(*variant) : std::string_view();
    if (FileVariant* found = variants.Find(key)) return found;
    // The default variants stand in only for a blank request; a variant that was asked for by name
    // and is absent fails.
    if (!key.empty() || !DefaultVariants || !*DefaultVariants) return nullptr;
    for (const Text& fallback : **DefaultVariants) {
        if (!fallback) continue;
        if (FileVariant* found = variants.Find(*fallback)) return found;
    }
    return nullptr;
}

bool FileCache::TryGetPath(const Text& version, const Text& variant, std::string& path) const {
    // Cleared first, so each failing return below leaves the caller an empty path.
    path.clear();
    if (Versions.empty()) return false;
    const VariantTable* variants = ChooseVersion(version);
    if (!variants) return false;
    FileVariant* entry = ChooseVariant(*variants, variant);
    if (!entry) return false;
    path = entry->RelativePath;
    entry->Touch();
    return true;
}

std::vector<std::string> FileCache::GetAllPaths() const {
    std::vector<std::string> paths;
    for (auto it = Versions.rbegin(); it != Versions.rend(); ++it) {
        it->second.ForEach([&](const std::string&, const FileVariant& entry) { paths.push_back(entry.RelativePath); });
    }
    return paths;
}

OrderedMap<DataClasses::DownloadRecord> FileCache::GetDownloadRecords() const {
    OrderedMap<DataClasses::DownloadRecord> records;
    for (auto it = Versions.rbegin(); it != Versions.rend(); ++it) {
        it->second.ForEach([&](const std::string&, const FileVariant& entry) {
            records.Set(entry.RelativePath, entry.RecordValue());
        });
    }
    return records;
}

}  // namespace Valdrome::Caches
