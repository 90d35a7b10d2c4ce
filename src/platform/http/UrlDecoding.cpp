#include "platform/http/UrlDecoding.hpp"

#include "platform/text/HexDigits.hpp"
#include "platform/text/Utf8.hpp"

namespace Valdrome::Platform {
namespace {

// One byte of the text: a "%XX" escape or the byte as it stands.
struct Unit {
    unsigned char Byte;
    size_t Length;  // in the text: 3 for an escape, else 1
};

Unit ReadUnit(std::string_view text, size_t at) {
    if (text[at] == '%' && at + 2 < text.size()) {
        int hi = HexDigitValue(text[at + 1]), lo = HexDigitValue(text[at + 2]);
        if (hi >= 0 && lo >= 0) return {static_cast<unsigned char>(hi * 16 + lo), 3};
    }
    return {static_cast<unsigned char>(text[at]), 1};
}

// Where the one UTF-8 character that begins at text[at] ends, its bytes read one by one by
// read (as they stand, or escaped); 0 when they make no character.
template <class Read>
size_t CharacterEnd(std::string_view text, size_t at, Read read) {
    const Unit first = read(text, at);
    size_t end = at + first.Length;
    if (first.Byte < 0x80) return end;
    const Utf8::Lead lead = Utf8::LeadOf(first.Byte);
    if (lead.Following == 0) return 0;
    for (int k = 0; k < lead.Following; ++k) {
        if (end >= text.size()) return 0;
        const Unit next = read(text, end);
        if (next.Byte < (k == 0 ? lead.Low : 0x80) || next.Byte > (k == 0 ? lead.High : 0xBF)) return 0;
        end += next.Length;
    }
    return end;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool keepSlash, bool plusIsSpace) {
    if (text.find('%') == std::string_view::npos && (!plusIsSpace || text.find('+') == std::string_view::npos))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Unit unit = ReadUnit(text, i);
        const bool escaped = unit.Length == 3;
        if (unit.Byte < 0x80) {
            if (!escaped && plusIsSpace && unit.Byte == '+') out.push_back(' ');
            else if (escaped && keepSlash && unit.Byte == '/') out.append(text.substr(i, 3));
            else out.push_back(static_cast<char>(unit.Byte));
            i += unit.Length;
            continue;
        }
        // A character is decoded when its bytes, escaped or not, make one UTF-8 sequence. Else
        // its first byte stays as written and the bytes after it are judged on their own.
        const size_t end = CharacterEnd(text, i, ReadUnit);
        if (end == 0) {
            out.append(text.substr(i, unit.Length));
            i += unit.Length;
            continue;
        }
        while (i < end) {
            const Unit part = ReadUnit(text, i);
            out.push_back(static_cast<char>(part.Byte));
            i += part.Length;
        }
    }
    return out;
}

}  // namespace Valdrome::Platform
