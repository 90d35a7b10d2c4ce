#pragma once
// A map from text to V that enumerates its entries in insertion order.
// Setting a key that is present keeps its first position and takes the new value.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Valdrome {

template <class V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;

    OrderedMap() = default;

    V* Find(std::string_view key) {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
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
        index_.reserve(n);
    }

    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    std::span<const Entry> Entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    V& Append(std::string key, V value) {
        index_.emplace(key, entries_.size());
        entries_.emplace_back(std::move(key), std::move(value));
        return entries_.back().second;
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace Valdrome
