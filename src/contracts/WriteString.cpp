// The two escapings of JSON strings: the default one of the configuration and the database,
// and the relaxed one of the HTTP answers.
#include <array>

#include "contracts/Meta.hpp"
#include "contracts/RelaxedEscapingTable.hpp"
#include "platform/text/HexDigits.hpp"
#include "platform/text/Utf8.hpp"

namespace Valdrome {
namespace {

// What each ASCII character becomes: 0 written as it is, 'u' as \u and four digits, else the
// letter of its short escape.
using AsciiTable = std::array<char, 128>;

constexpr AsciiTable MakeAsciiTable(Escaping escaping) {
    AsciiTable table{};
    for (int c = 0; c < 128; ++c) table[c] = (c < 0x20 || c == 0x7F) ? 'u' : 0;
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['\\'] = '\\';
    if (escaping == Escaping::Relaxed) {
        table['"'] = '"';
    } else {
        for (const char c : {'"', '&', '\'', '+', '<', '>', '`'}) table[static_cast<unsigned char>(c)] = 'u';
    }
    return table;
}

constexpr AsciiTable DefaultAscii = MakeAsciiTable(Escaping::Default);
constexpr AsciiTable RelaxedAscii = MakeAsciiTable(Escaping::Relaxed);

void AppendUnitEscape(std::string& out, unsigned unit) {
    constexpr const char* Hex = Platform::UpperHexDigits;
    const char escape[6] = {'\\', 'u', Hex[unit >> 12 & 0xF], Hex[unit >> 8 & 0xF], Hex[unit >> 4 & 0xF], Hex[unit & 0xF]};
    out.append(escape, sizeof escape);
}

void AppendCodePointEscape(std::string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        AppendUnitEscape(out, codePoint);
        return;
    }
    const char32_t offset = codePoint - 0x10000;
    AppendUnitEscape(out, 0xD800 + (offset >> 10));
    AppendUnitEscape(out, 0xDC00 + (offset & 0x3FF));
}

}  // namespace

void Meta::WriteString(std::string& out, std::string_view utf8, Escaping escaping) {
    const AsciiTable& ascii = escaping == Escaping::Relaxed ? RelaxedAscii : DefaultAscii;
    out += '"';
    std::size_t at = 0;
    while (at < utf8.size()) {
        // Runs that need no escape are copied in one piece.
        std::size_t run = at;
        while (run < utf8.size()) {
            const auto c = static_cast<unsigned char>(utf8[run]);
            if (c >= 0x80 || ascii[c] != 0) break;
            ++run;
        }
        out.append(utf8.data() + at, run - at);
        at = run;
        if (at == utf8.size()) break;

        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c < 0x80) {
            ++at;
            if (ascii[c] == 'u') {
                AppendUnitEscape(out, c);
            } else {
                out += '\\';
                out += ascii[c];
            }
            continue;
        }
        const std::size_t start = at;
        const char32_t codePoint = Utf8::Decode(utf8, at);
        if (codePoint == Utf8::Invalid) {
            // Broken UTF-8 is written as an escaped replacement character.
            AppendUnitEscape(out, 0xFFFD);
        } else if (escaping == Escaping::Relaxed && IsRelaxedAllowed(codePoint)) {
            out.append(utf8.data() + start, at - start);
        } else {
            AppendCodePointEscape(out, codePoint);
        }
    }
    out += '"';
}

}  // namespace Valdrome
