/*
 * Keeps variants in a vector whose freed places are reused: Remove empties a place and notes its
 * index in free_, TryAdd fills the last one noted before it lengthens the vector, and lookups pass
 * over empty places.
 */
#include "cache/VariantTable.hpp"

namespace Valdrome::Caches {

// A version holds a handful of variants; a straight walk beats hashing them.
const VariantTable::Slot* VariantTable::FindSlot(std::string_view variant) const {
    for (const auto& slot : slots_) {
        if (slot.Entry && slot.Variant == variant) return &slot;
    }
    return nullptr;
}

FileVariant* VariantTable::Find(std::string_view variant) const {
    const Slot* slot = FindSlot(variant);
    return slot ? slot->Entry.get() : nullptr;
}

bool VariantTable::TryAdd(std::string variant, std::unique_ptr<FileVariant> entry) {
    if (FindSlot(variant)) return false;
    if (free_.empty()) {
        slots_.push_back({std::move(variant), std::move(entry)});
    } else {
        slots_[free_.back()] = {std::move(variant), std::move(entry)};
        free_.pop_back();
    }
    return true;
}

bool VariantTable::Remove(std::string_view variant) {
    const Slot* slot = FindSlot(variant);
    if (!slot) return false;
    const std::size_t index = static_cast<std::size_t>(slot - slots_.data());
    // Emptied rather than erased, so that the indexes in free_ stay right; this destroys the
    // FileVariant, and pointers that Find gave for it dangle.
    slots_[index] = {};
    free_.push_back(index);
    return true;
}

}  // namespace Valdrome::Caches
