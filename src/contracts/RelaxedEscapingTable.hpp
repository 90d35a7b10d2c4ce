#pragma once
// The characters of the Basic Multilingual Plane that the relaxed escaping writes as they are.
#include <array>
#include <cstdint>

namespace Valdrome {

extern const std::array<std::uint8_t, 8192> RelaxedAllowed;

inline bool IsRelaxedAllowed(char32_t codePoint) {
    return codePoint < 0x10000 && (RelaxedAllowed[codePoint >> 3] >> (codePoint & 7) & 1) != 0;
}

}  // namespace Valdrome
