#pragma once
// One served file: its path relative to the served folder and the record that counts it.
#include <memory>
#include <mutex>
#include <string>

#include "contracts/Records.hpp"

namespace Valdrome::Caches {

class FileVariant {
public:
    FileVariant(std::string relativePath, std::shared_ptr<DataClasses::DownloadRecord> record)
        : Record(std::move(record)), RelativePath(std::move(relativePath)) {}

    // Counts one download: counter plus one, last access now in UTC. The caller holds the
    // name-table lock, shared is enough.
    void Touch();
    // The record's two values, read under the entry's lock; the caller holds the name-table lock
    // exclusively, so no touch runs meanwhile.
    DataClasses::DownloadRecord RecordValue() const;

    mutable std::mutex SyncLock;
    // Shared with the table of records, so a count reaches the next database save.
    const std::shared_ptr<DataClasses::DownloadRecord> Record;
    const std::string RelativePath;
};

}  // namespace Valdrome::Caches
