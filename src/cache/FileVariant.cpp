#include "cache/FileVariant.hpp"

#include <atomic>

namespace Valdrome::Caches {

void FileVariant::Touch() {
    // Touches run side by side under the shared name-table lock, and only they do: whatever reads
    // the record holds that lock exclusively. So they count with atomics alone, without SyncLock,
    // whose cache line every core would otherwise write for a file that all of them serve.
    std::atomic_ref<uint64_t>(Record->Counter).fetch_add(1, std::memory_order_relaxed);
    const int64_t now = DateTimeOffset::UtcNow().Ticks;
    std::atomic_ref<int64_t> ticks(Record->LastAccess.Ticks);
    std::atomic_ref<int32_t> offset(Record->LastAccess.OffsetMinutes);
    if (offset.load(std::memory_order_relaxed) != 0) {  // a time read from the database, at its offset
        ticks.store(now, std::memory_order_relaxed);
        offset.store(0, std::memory_order_relaxed);
        return;
    }
    // Of two touches at once, the later time stays.
    for (int64_t seen = ticks.load(std::memory_order_relaxed);
         seen < now && !ticks.compare_exchange_weak(seen, now, std::memory_order_relaxed);) {
    }
}

DataClasses::DownloadRecord FileVariant::RecordValue() const {
    const std::lock_guard lock(SyncLock);
    return *Record;
}

}  // namespace Valdrome::Caches
