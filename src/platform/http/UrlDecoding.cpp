#include "platform/http/UrlDecoding.hpp"

namespace Valdrome::Platform {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// One byte of the text: a "%XX" escape or the byte as it stands.
struct Unit {
    unsigned char Byte;
    size_t Length;  // in the text: 3 for an escape, else 1
};

Unit ReadUnit(std::string_view text, size_t at) {
    if (text[at] == '%' && at + 2 < text.size()) {
        int hi = HexValue(text[at + 1]), lo = HexValue(text[at + 2]);
        if (hi >= 0 && lo >= 0) return {static_cast<unsigned char>(hi * 16 + lo), 3};
    }
    return {static_cast<unsigned char>(text[at]), 1};
}

Unit ReadRaw(std::string_view text, size_t at) { return {static_cast<unsigned char>(text[at]), 1}; }

// How many bytes follow a lead byte, and the range of the first of them (the later ones are
// 0x80..0xBF), so that overlong forms, surrogates and values past U+10FFFF are refused;
// 0 when the byte starts no character.
struct Lead {
    int Following;
    unsigned char Low, High;
};

Lead LeadOf(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// Where the one UTF-8 character that begins at text[at] ends, its bytes read one by one by
// read (as they stand, or escaped); 0 when they make no character.
template <class Read>
size_t CharacterEnd(std::string_view text, size_t at, Read read) {
    const Unit first = read(text, at);
    size_t end = at + first.Length;
    if (first.Byte < 0x80) return end;
    const Lead lead = LeadOf(first.Byte);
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

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        i = CharacterEnd(text, i, ReadRaw);
        if (i == 0) return false;
    }
    return true;
}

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

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace Valdrome::Platform
