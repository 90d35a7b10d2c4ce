#pragma once
// The simple case-folding pairs of Unicode, sorted by code point (generated).
#include <cstddef>
#include <cstdint>

namespace Valdrome::Caches {

struct CaseFoldPair {
    char32_t From;
    char32_t To;
};

extern const CaseFoldPair CaseFoldingTable[];
extern const std::size_t CaseFoldingTableSize;

}  // namespace Valdrome::Caches
