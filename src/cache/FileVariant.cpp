#include "cache/FileVariant.hpp"

namespace Valdrome::Caches {

void FileVariant::Touch() {
    const std::lock_guard lock(SyncLock);
    ++Record->Counter;
    Record->LastAccess = DateTimeOffset::UtcNow();
}

DataClasses::DownloadRecord FileVariant::RecordValue() const {
    const std::lock_guard lock(SyncLock);
    return *Record;
}

}  // namespace Valdrome::Caches
