/*
 * Picks a decoder by the byte-order mark and rebuilds the text as UTF-8. DecodeText strips the
 * mark; DecodeUtf16 and DecodeUtf32 fetch fixed-width units through Unit and append code points,
 * while DecodeUtf8 copies well-formed sequences unchanged. Bad input does not stop a decoder: it
 * appends a replacement character and goes on.
 */
#include "config/TextDecoding.hpp"

#include <cstdint>

#include "platform/text/Utf8.hpp"

namespace Valdrome::Configs {
namespace {

// Joins width bytes, most significant first, whatever their order in the text: 3D D8 in
// little-endian order gives 0xD83D. The caller makes sure that at + width stays inside bytes.
uint32_t Unit(std::string_view bytes, std::size_t at, std::size_t width, bool bigEndian) {
    uint32_t unit = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const auto byte = static_cast<uint8_t>(bytes[at + (bigEndian ? k : width - 1 - k)]);
        unit = unit << 8 | byte;
    }
    return unit;
}

std::string DecodeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t start = at;
        const char32_t codePoint = Utf8::Decode(bytes, at);
        if (codePoint == Utf8::Invalid) {
            Utf8::Append(out, Utf8::Replacement);
        } else {
            out.append(bytes.data() + start, at - start);
        }
    }
    return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    for (; at + 2 <= bytes.size(); at += 2) {
        const uint32_t unit = Unit(bytes, at, 2, bigEndian);
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 4 <= bytes.size()) {
            const uint32_t low = Unit(bytes, at + 2, 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                Utf8::Append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Skips one half of the pair; the loop's own step skips the other.
                at += 2;
                continue;
            }
        }
        // A surrogate without its partner is replaced alone, and the unit after it is read afresh.
        Utf8::Append(out, unit >= 0xD800 && unit <= 0xDFFF ? Utf8::Replacement : unit);
    }
    if (at < bytes.size()) Utf8::Append(out, Utf8::Replacement);
    return out;
}

std::string DecodeUtf32(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    for (; at + 4 <= bytes.size(); at += 4) {
        const uint32_t unit = Unit(bytes, at, 4, bigEndian);
        const bool valid = unit < 0x110000 && !(unit >= 0xD800 && unit <= 0xDFFF);
        Utf8::Append(out, valid ? unit : Utf8::Replacement);
    }
    if (at < bytes.size()) Utf8::Append(out, Utf8::Replacement);
    return out;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
    // UTF-32 LE before UTF-16 LE: its mark begins with the UTF-16 LE mark.
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return DecodeUtf32(bytes.substr(4), false);
    // The length is given because the mark begins with zero bytes, at which a plain literal would
    // end.
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return DecodeUtf32(bytes.substr(4), true);
    if (bytes.starts_with("\xEF\xBB\xBF")) return DecodeUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
    return DecodeUtf8(bytes);
}

}  // namespace Valdrome::Configs
