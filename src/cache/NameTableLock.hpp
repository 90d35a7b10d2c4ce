#pragma once
// The name-table lock. Every download takes it shared, on every core at once; a plain reader
// count would be one cache line that all of them write. So each thread counts itself in a slot
// of its own, and a writer, once it has barred new readers, waits until every slot is empty.
// Writers (folder events, snapshots, the save's copy) are rare and take it one at a time.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace Valdrome::Caches {

class NameTableLock {
public:
    void lock_shared();
    void unlock_shared();
    void lock();
    void unlock();

private:
    static constexpr std::size_t Slots = 64;
    struct alignas(64) Slot {
        std::atomic<std::size_t> Readers{0};
    };
    static std::size_t SlotOfThisThread();

    std::array<Slot, Slots> slots_;
    alignas(64) std::atomic<bool> writing_{false};
    std::mutex writers_;
};

}  // namespace Valdrome::Caches
