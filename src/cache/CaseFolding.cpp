/*
 * Folds the case of UTF-8 text one code point at a time: ASCII takes a short path, while longer
 * sequences are decoded, looked up in the sorted table and encoded again.
 */
#include "cache/CaseFolding.hpp"

#include <algorithm>

#include "cache/CaseFoldingTable.hpp"
#include "platform/text/AsciiCase.hpp"
#include "platform/text/Utf8.hpp"

namespace Valdrome::Caches {

namespace {

char32_t FoldCodePoint(char32_t c) {
    const CaseFoldPair* end = CaseFoldingTable + CaseFoldingTableSize;
    const CaseFoldPair* found =
        std::lower_bound(CaseFoldingTable, end, c, [](const CaseFoldPair& p, char32_t v) { return p.From < v; });
    // The search may stop at the next larger entry, so only an exact hit counts; a code point
    // without a pair folds to itself.
    return found != end && found->From == c ? found->To : c;
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            folded += Platform::ToLowerAscii(static_cast<char>(byte));
            ++at;
            continue;
        }
        const std::size_t start = at;
        // The loop relies on Decode to move at forward, for rejected bytes too: those are copied
        // from start up to the new position.
        const char32_t c = Utf8::Decode(text, at);
        if (c == Utf8::Invalid) {
            folded.append(text.substr(start, at - start));
        } else {
            Utf8::Append(folded, FoldCodePoint(c));
        }
    }
    return folded;
}

}  // namespace Valdrome::Caches
