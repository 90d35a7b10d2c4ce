#pragma once
// A map from text to V that enumerates its entries in insertion order.
// Setting a key that is present keeps its first position and takes the new value.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Valdrome {

template <class V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;

    OrderedMap() = default;

    V* Find(std::string_view key) {
        if (slots_.empty()) return nullptr;
        const std::size_t hash = Hash(key);
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const std::size_t slot = slots_[i];
            if (slot == 0) return nullptr;
            if (hashes_[slot - 1] == hash && entries_[slot - 1].first == key) return &entries_[slot - 1].second;
        }
    }
    const V* Find(std::string_view key) const { return const_cast<OrderedMap*>(this)->Find(key); }

    // Adds the entry at the end unless the key is present; returns the value under the key.
    V& TryAdd(std::string key, V value) {
        if (V* found = Find(key)) return *found;
        return Append(std::move(key), std::move(value));
    }

    // A key given twice keeps its first position and its last value; returns the value under the key.
    V& Set(std::string key, V value) {
        if (V* found = Find(key)) {
            *found = std::move(value);
            return *found;
        }
        return Append(std::move(key), std::move(value));
    }

    void Reserve(std::size_t n) {
        entries_.reserve(n);
        hashes_.reserve(n);
        if (SlotsFor(n) > slots_.size()) Rehash(SlotsFor(n));
    }

    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    std::span<const Entry> Entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

private:
    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    // Open addressing over at least twice as many slots as entries keeps the probes short.
    static std::size_t SlotsFor(std::size_t entries) {
        std::size_t slots = 16;
        while (slots < entries * 2) slots *= 2;
        return slots;
    }

    std::size_t Mask() const { return slots_.size() - 1; }

    void Rehash(std::size_t slotCount) {
        slots_.assign(slotCount, 0);
        for (std::size_t index = 0; index < hashes_.size(); ++index) Place(hashes_[index], index);
    }

    void Place(std::size_t hash, std::size_t index) {
        std::size_t i = hash & Mask();
        while (slots_[i] != 0) i = (i + 1) & Mask();
        slots_[i] = index + 1;
    }

    V& Append(std::string key, V value) {
        const std::size_t hash = Hash(key);
        if (SlotsFor(entries_.size() + 1) > slots_.size()) Rehash(SlotsFor(entries_.size() + 1));
        Place(hash, entries_.size());
        hashes_.push_back(hash);
        entries_.emplace_back(std::move(key), std::move(value));
        return entries_.back().second;
    }

    std::vector<Entry> entries_;
    std::vector<std::size_t> hashes_;
    // Index of the entry plus one; 0 marks a free slot.
    std::vector<std::size_t> slots_;
};

}  // namespace Valdrome
