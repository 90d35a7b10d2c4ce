#include "endpoints/ContentDisposition.hpp"

#include <array>
#include <string_view>

#include "platform/text/HexDigits.hpp"
#include "platform/text/Utf8.hpp"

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
        std::size_t length = 0;
        if (Utf8::Decode(downloadName, length) == Utf8::Invalid) length = 1;
        printable += '_';
        downloadName.remove_prefix(length);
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
    std::string encoded = "UTF-8''";
    encoded.reserve(encoded.size() + downloadName.size() * 3);
    for (const char ch : downloadName) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAttrChar(c)) {
            encoded += ch;
        } else {
            encoded.append(Platform::PercentEscape(c).data(), 3);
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
