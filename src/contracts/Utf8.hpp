#pragma once
// Decoding and encoding of UTF-8, with the replacement character for what cannot be decoded.
#include <cstddef>
#include <string>
#include <string_view>

namespace Valdrome::Utf8 {

inline constexpr char32_t Replacement = U'\uFFFD';
// Returned by Decode for a sequence that is not well-formed UTF-8.
inline constexpr char32_t Invalid = 0xFFFFFFFF;

// Decodes the code point that starts at text[at] and advances at past it. A sequence that is
// not well-formed (overlong, a surrogate, above U+10FFFF, truncated) gives Invalid and
// advances past its maximal subpart, so each broken sequence stands for one replacement.
char32_t Decode(std::string_view text, std::size_t& at);

void Append(std::string& out, char32_t codePoint);

}  // namespace Valdrome::Utf8
