#include "endpoints/ContentDisposition.hpp"

#include <array>
#include <string_view>

namespace Valdrome::Routes {

namespace {

constexpr bool IsAlphaDigit(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A table per character class: the answer head is built for every download.
constexpr std::array<bool, 256> ClassOf(std::string_view marks) {
    std::array<bool, 256> in{};
    for (unsigned c = 0; c < 256; ++c) in[c] = IsAlphaDigit(static_cast<unsigned char>(c));
    for (const char c : marks) in[static_cast<unsigned char>(c)] = true;
    return in;
}

constexpr std::array<bool, 256> TokenChars = ClassOf("!#$%&'*+-.^_`|~");  // RFC 9110 tchar
constexpr std::array<bool, 256> AttrChars = ClassOf("!#$&+-.^_`|~");      // RFC 8187 attr-char

bool IsTokenChar(unsigned char c) { return TokenChars[c]; }
bool IsAttrChar(unsigned char c) { return AttrChars[c]; }

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string ContentDisposition::FileNameParameter(std::string_view downloadName) {
    std::string printable;
    printable.reserve(downloadName.size());
    while (!downloadName.empty()) {
        const auto c = static_cast<unsigned char>(downloadName.front());
        if (c >= 0x20 && c <= 0x7E) {
            printable += static_cast<char>(c);
            downloadName.remove_prefix(1);
            continue;
        }
        // One "_" for each character: a whole UTF-8 sequence, or one byte that starts none.
        const std::size_t length = Utf8SequenceLength(downloadName);
        printable += '_';
        downloadName.remove_prefix(length == 0 ? 1 : length);
    }

    bool token = !printable.empty();
    for (const char c : printable) token = token && IsTokenChar(static_cast<unsigned char>(c));
    if (token) return printable;

    std::string quoted = "\"";
    for (const char c : printable) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string ContentDisposition::ExtendedFileNameParameter(std::string_view downloadName) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded = "UTF-8''";
    encoded.reserve(encoded.size() + downloadName.size() * 3);
    for (const char ch : downloadName) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAttrChar(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += Hex[c >> 4];
            encoded += Hex[c & 0x0F];
        }
    }
    return encoded;
}

std::string ContentDisposition::Attachment(std::string_view downloadName) {
    // Most downloads on a thread ask for the same few files: the last answer is kept.
    thread_local std::string lastName;
    thread_local std::string lastValue;
    if (!lastValue.empty() && downloadName == lastName) return lastValue;
    std::string value = "attachment; filename=";
    value += FileNameParameter(downloadName);
    value += "; filename*=";
    value += ExtendedFileNameParameter(downloadName);
    lastName.assign(downloadName);
    lastValue = value;
    return value;
}

}  // namespace Valdrome::Routes
