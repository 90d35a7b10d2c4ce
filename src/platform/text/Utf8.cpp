/*
 * Decodes, checks and encodes UTF-8 one code point at a time, with LeadOf giving the length and
 * the permitted range of the second byte. Decode needs at to be inside the text and moves it on
 * even for broken input, which lets loops like the one in IsValid end.
 */
#include "platform/text/Utf8.hpp"

namespace Valdrome::Utf8 {

char32_t Decode(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) {
        ++at;
        return first;
    }
    const Lead lead = LeadOf(first);
    if (lead.Following == 0) {
        ++at;
        return Invalid;
    }
    // The lead byte keeps 5, 4 or 3 bits for sequences of 2, 3 or 4 bytes.
    char32_t codePoint = first & (0x7Fu >> (lead.Following + 1));
    unsigned char low = lead.Low, high = lead.High;
    std::size_t i = at + 1;
    for (int k = 0; k < lead.Following; ++k, ++i) {
        if (i >= text.size() || byte(i) < low || byte(i) > high) {
            // The byte that does not fit is left for the next call, as it may start a character:
            // E2 82 41 gives Invalid with at on the 41.
            at = i;
            return Invalid;
        }
        // Each following byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    at = i;
    return codePoint;
}

bool IsValid(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (Decode(text, at) == Invalid) return false;
    return true;
}

// The value alone decides the length: U+20AC is below 0x10000 and becomes E2 82 AC.
void Append(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace Valdrome::Utf8
