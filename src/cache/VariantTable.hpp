#pragma once
// The files of one version by exact variant text. Entries keep their insertion order, except
// that a new entry takes the place of the most recently removed one still free; the status
// lists show this order.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cache/FileVariant.hpp"

namespace Valdrome::Caches {

class VariantTable {
public:
    FileVariant* Find(std::string_view variant) const;
    // False, and nothing changes, when the variant is already present.
    bool TryAdd(std::string variant, std::unique_ptr<FileVariant> entry);
    bool Remove(std::string_view variant);

    std::size_t Size() const { return slots_.size() - free_.size(); }

    // Calls f(variant, entry) for each entry in the table's order.
    template <class F>
    void ForEach(F&& f) const {
        for (const auto& slot : slots_) {
            if (slot.Entry) f(slot.Variant, *slot.Entry);
        }
    }

private:
    struct Slot {
        std::string Variant;
        std::unique_ptr<FileVariant> Entry;  // null while the place is free
    };
    const Slot* FindSlot(std::string_view variant) const;

    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;  // the most recently freed place last
};

}  // namespace Valdrome::Caches
