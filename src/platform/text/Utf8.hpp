#pragma once
// Decoding and encoding of UTF-8, with the replacement character for what cannot be decoded.
#include <cstddef>
#include <string>
#include <string_view>

namespace Valdrome::Utf8 {

inline constexpr char32_t Replacement = U'\uFFFD';
// Returned by Decode for a sequence that is not well-formed UTF-8.
inline constexpr char32_t Invalid = 0xFFFFFFFF;

// What a lead byte asks of the bytes after it: how many follow, and the range of the first of
// them (the later ones are 0x80 to 0xBF), which keeps out overlong forms, surrogates and values
// above U+10FFFF. Following is 0 for an ASCII byte and for a byte that starts no sequence.
struct Lead {
    int Following;
    unsigned char Low, High;
};

constexpr Lead LeadOf(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// Decodes the code point that starts at text[at] and advances at past it. A sequence that is
// not well-formed (overlong, a surrogate, above U+10FFFF, truncated) gives Invalid and
// advances past its maximal subpart, so each broken sequence stands for one replacement.
char32_t Decode(std::string_view text, std::size_t& at);

// Whether the whole text is well-formed UTF-8.
bool IsValid(std::string_view text);

void Append(std::string& out, char32_t codePoint);

}  // namespace Valdrome::Utf8
