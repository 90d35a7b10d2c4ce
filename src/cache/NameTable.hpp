#pragma once
// The name table: product names compared without regard to letter case, in the order in which
// their first file was found; each keeps the letter case of that first file.
#include <memory>
#include <string>
#include <string_view>

#include "cache/CaseFolding.hpp"
#include "cache/FileCache.hpp"
#include "contracts/OrderedMap.hpp"

namespace Valdrome::Caches {

class NameTable {
public:
    struct Entry {
        std::string Name;
        FileCache Cache;
    };

    FileCache* Find(std::string_view name) const { return FindFolded(FoldCase(name)); }
    // For callers that fold the name before they take the lock.
    FileCache* FindFolded(std::string_view folded) const {
        const auto* found = entries_.Find(folded);
        return found ? &(*found)->Cache : nullptr;
    }

    FileCache& GetOrAdd(std::string_view name, const TextList* defaultVariants) {
        std::string folded = FoldCase(name);
        if (const auto* found = entries_.Find(folded)) return (*found)->Cache;
        auto& added = entries_.TryAdd(std::move(folded),
                                      std::make_unique<Entry>(Entry{std::string(name), FileCache(defaultVariants)}));
        return added->Cache;
    }

    std::size_t Size() const { return entries_.Size(); }

    template <class F>
    void ForEach(F&& f) const {
        for (const auto& [folded, entry] : entries_) f(entry->Name, entry->Cache);
    }

private:
    OrderedMap<std::unique_ptr<Entry>> entries_;
};

}  // namespace Valdrome::Caches
