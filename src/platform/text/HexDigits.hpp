#pragma once
// Hexadecimal digits: written in upper case, read in either case.
#include <array>

namespace Valdrome::Platform {

inline constexpr char UpperHexDigits[] = "0123456789ABCDEF";

// The digit's value, or -1 when c is no hexadecimal digit.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// "%" and the byte's two digits, as URLs and the log lines escape a byte.
constexpr std::array<char, 3> PercentEscape(unsigned char byte) {
    return {'%', UpperHexDigits[byte >> 4], UpperHexDigits[byte & 0xF]};
}

}  // namespace Valdrome::Platform
