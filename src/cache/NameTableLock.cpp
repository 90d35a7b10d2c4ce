#include "cache/NameTableLock.hpp"

#include <thread>

namespace Valdrome::Caches {

std::size_t NameTableLock::SlotOfThisThread() {
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed) % Slots;
    return slot;
}

void NameTableLock::lock_shared() {
    auto& readers = slots_[SlotOfThisThread()].Readers;
    for (;;) {
        // Counted first, then the writer looked at; the writer does the two the other way round,
        // so at least one of them sees the other.
        readers.fetch_add(1, std::memory_order_seq_cst);
        if (!writing_.load(std::memory_order_seq_cst)) return;
        readers.fetch_sub(1, std::memory_order_seq_cst);
        writing_.wait(true, std::memory_order_seq_cst);
    }
}

void NameTableLock::unlock_shared() { slots_[SlotOfThisThread()].Readers.fetch_sub(1, std::memory_order_release); }

void NameTableLock::lock() {
    writers_.lock();
    writing_.store(true, std::memory_order_seq_cst);
    // Readers hold the lock for a lookup only.
    for (auto& slot : slots_)
        while (slot.Readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void NameTableLock::unlock() {
    writing_.store(false, std::memory_order_seq_cst);
    writing_.notify_all();
    writers_.unlock();
}

}  // namespace Valdrome::Caches
