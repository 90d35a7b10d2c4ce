#pragma once
// Letter case of ASCII text, as HTTP names and the log's words use it: only A-Z and a-z change.
#include <string>
#include <string_view>

namespace Valdrome::Platform {

constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    return true;
}

inline std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ToLowerAscii(c);
    return lower;
}

inline void AppendUpperAscii(std::string& out, std::string_view text) {
    for (const char c : text) out += ToUpperAscii(c);
}

}  // namespace Valdrome::Platform
