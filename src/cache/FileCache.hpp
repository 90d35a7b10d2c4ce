#pragma once
// All files of one product name, newest version first, each version with its variants.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cache/VariantTable.hpp"
#include "cache/Version.hpp"
#include "contracts/OrderedMap.hpp"
#include "contracts/Records.hpp"
#include "contracts/Text.hpp"

namespace Valdrome::Caches {

class FileCache {
public:
    // defaultVariants: the settings' list, shared by every name and only read; null counts as empty.
    explicit FileCache(const TextList* defaultVariants) : DefaultVariants(defaultVariants) {}

    // Enters one file; for one version and variant the first file added wins.
    void AddFile(const Version& version, std::string variant, std::string path,
                 std::shared_ptr<DataClasses::DownloadRecord> record);

    // Selects one file without leaving the chosen version and counts it. The caller holds
    // the name-table lock (shared is enough: the count takes the entry's own lock).
    bool TryGetPath(const Text& version, const Text& variant, std::string& path) const;

    // Oldest version first, variants in their table's order.
    std::vector<std::string> GetAllPaths() const;
    OrderedMap<DataClasses::DownloadRecord> GetDownloadRecords() const;

    std::map<Version, VariantTable, CompareVersionsDescending> Versions;
    const TextList* const DefaultVariants;

private:
    const VariantTable* ChooseVersion(const Text& version) const;
    FileVariant* ChooseVariant(const VariantTable& variants, const Text& variant) const;
};

// The request reads, Major and Minor agree, and Build agrees when the request has one.
bool MatchesRequestedVersion(const Version& requested, const Version& candidate);

}  // namespace Valdrome::Caches
