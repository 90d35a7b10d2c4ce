/*
 * Trims white space by decoding one code point at a time from either end. The result is a view
 * into the caller's text, so that text must outlive it.
 */
#include "platform/text/UnicodeWhiteSpace.hpp"

#include <cstdint>

#include "platform/text/Utf8.hpp"

namespace Valdrome::Platform {

bool IsUnicodeWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view TrimUnicodeWhiteSpace(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t next = 0; start < text.size(); start = next) {
        if (!IsUnicodeWhiteSpace(Utf8::Decode(text, next))) break;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last code point.
        std::size_t lead = end - 1;
        while (lead > start && end - lead < 4 && (static_cast<uint8_t>(text[lead]) & 0xC0) == 0x80) --lead;
        std::size_t next = lead;
        // The code point must also end exactly at end: after a blank and a stray 0x80, Decode
        // reads the blank but stops one byte short, so both stay.
        if (!IsUnicodeWhiteSpace(Utf8::Decode(text, next)) || next != end) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

bool IsUnicodeWhiteSpaceOnly(std::string_view text) { return TrimUnicodeWhiteSpace(text).empty(); }

}  // namespace Valdrome::Platform
