#include "cache/StringExtension.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/text/Utf8.hpp"

namespace Valdrome::Utilities {

namespace {

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsUnicodeWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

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
        text = withMinor;
    }
    std::array<int32_t, 4> parts{-1, -1, -1, -1};
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        const std::size_t dot = text.find('.', start);
        if (count == parts.size()) return false;
        if (!TryParseComponent(text.substr(start, dot - start), parts[count])) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (++count < 2) return false;
    version = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

bool StringExtension::IsNullOrWhiteSpace(std::string_view text) { return Trim(text).empty(); }

std::string_view StringExtension::Trim(std::string_view text) {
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
        if (!IsUnicodeWhiteSpace(Utf8::Decode(text, next)) || next != end) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

}  // namespace Valdrome::Utilities
