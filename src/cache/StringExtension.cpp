/*
 * Turns a version text into four numbers, all or nothing. TryParseVersion cuts the text at its
 * dots and hands each piece to TryParseComponent, which must use up the whole piece; the first
 * piece that fails ends the parse and leaves the caller's version as it was. "1.2" gives {1, 2,
 * -1, -1}.
 */
#include "cache/StringExtension.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace Valdrome::Utilities {

namespace {

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One component: white space, an optional sign, ASCII digits, white space. "-0" reads as 0.
bool TryParseComponent(std::string_view part, int32_t& value) {
    std::size_t at = 0;
    while (at < part.size() && IsAsciiSpace(part[at])) ++at;
    bool negative = false;
    if (at < part.size() && (part[at] == '+' || part[at] == '-')) negative = part[at++] == '-';
    const std::size_t digitsStart = at;
    int64_t number = 0;
    for (; at < part.size() && part[at] >= '0' && part[at] <= '9'; ++at) {
        number = number * 10 + (part[at] - '0');
        // Checked after every digit, so a run of any length is refused before the 64-bit number
        // can overflow.
        if (number > std::numeric_limits<int32_t>::max()) return false;
    }
    if (at == digitsStart) return false;
    while (at < part.size() && IsAsciiSpace(part[at])) ++at;
    if (at != part.size() || (negative && number != 0)) return false;
    value = static_cast<int32_t>(number);
    return true;
}

}  // namespace

bool StringExtension::TryParseVersion(std::string_view text, Caches::Version& version) {
    std::string withMinor;
    if (text.find('.') == std::string_view::npos) {
        withMinor.assign(text).append(".0");
        // text now views withMinor, which must therefore outlive the loop below.
        text = withMinor;
    }
    std::array<int32_t, 4> parts{-1, -1, -1, -1};
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        const std::size_t dot = text.find('.', start);
        // A fifth component, as in 1.2.3.4.5, is refused before parts is indexed out of range.
        if (count == parts.size()) return false;
        if (!TryParseComponent(text.substr(start, dot - start), parts[count])) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (++count < 2) return false;
    version = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

}  // namespace Valdrome::Utilities
