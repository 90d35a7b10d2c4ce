#include "contracts/StringEscapes.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace Valdrome::Contracts {
namespace {

constexpr std::size_t None = std::string_view::npos;

// The code unit of the \u escape at json[at]; false when there is none with four hexadecimal digits.
bool CodeUnit(std::string_view json, std::size_t at, uint32_t& unit) {
    if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return false;
    const char* digits = json.data() + at + 2;
    const auto [end, error] = std::from_chars(digits, digits + 4, unit, 16);
    return error == std::errc() && end == digits + 4;
}

// The quotation marks in [at, end), eight bytes at a time: a record map is mostly short strings.
std::size_t CountQuotes(const char* at, const char* end) {
    constexpr uint64_t Ones = 0x0101010101010101ULL;
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    std::size_t count = 0;
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const uint64_t x = word ^ (Ones * '"');
        // The high bit of each byte that is a quotation mark; no carry crosses a byte.
        const uint64_t marks = ~(((x & Low7) + Low7) | x) & ~Low7;
        count += (marks >> 7) * Ones >> 56;
    }
    for (; at < end; ++at) count += *at == '"';
    return count;
}

bool IsHigh(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Steps over the escape at json[at] and gives the position after it. A surrogate escape without
// its partner is noted and written \uFFFD in the mended copy.
std::size_t TakeEscape(std::string_view json, std::size_t at, EscapedString& string, std::string& mended) {
    uint32_t unit;
    if (!CodeUnit(json, at, unit)) return std::min(at + 2, json.size());
    if (IsHigh(unit)) {
        uint32_t low;
        if (CodeUnit(json, at + 6, low) && IsLow(low)) return at + 12;
    } else if (!IsLow(unit)) {
        return at + 6;
    }
    string.LoneSurrogate = true;
    if (mended.empty()) mended.assign(json);
    mended.replace(at + 2, 4, "FFFD");
    return at + 6;
}

}  // namespace

StringEscapes FindStringEscapes(std::string_view json) {
    StringEscapes found;
    // Outside strings JSON has no backslash, and every quotation mark that no backslash escapes
    // opens or closes a string: counting them tells which string a backslash is in.
    std::size_t marks = 0;
    std::size_t at = 0;
    std::size_t slash = json.find('\\');
    while (slash != None) {
        marks += CountQuotes(json.data() + at, json.data() + slash);
        if (marks % 2 == 0) break;  // a backslash outside a string: no JSON
        const std::size_t open = json.rfind('"', slash);
        EscapedString string{marks / 2};
        // The string ends at the first quotation mark after its last escape.
        std::size_t quote = 0;
        do {
            at = TakeEscape(json, slash, string, found.Mended);
            slash = json.find('\\', at);
            // Found once per stretch: only an escaped quotation mark passes it.
            if (quote < at) quote = json.find('"', at);
        } while (slash < quote);
        if (quote == None) break;  // the string does not end
        string.Bytes = quote - open - 1;
        found.Strings.push_back(string);
        ++marks;
        at = quote + 1;
    }
    return found;
}

}  // namespace Valdrome::Contracts
