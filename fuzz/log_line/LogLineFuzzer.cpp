// Any message becomes exactly one line: the layout, the text with its controls and line
// separators as %XX, CR LF. The formatter looks at bytes, eight at a time; it must agree with a
// reading that decodes the UTF-8 and escapes the bytes of those characters wherever a decoder finds
// them, broken sequences around them included.
#include <spdlog/details/log_msg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logging/LineFormatter.hpp"
#include "platform/text/Utf8.hpp"

namespace {

bool Escaped(char32_t c) {
    return (c < 0x20 && c != U'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

std::string Reference(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = Valdrome::Utf8::Decode(text, at);
        for (std::size_t i = start; i < at; ++i) {
            if (c != Valdrome::Utf8::Invalid && Escaped(c)) {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(text[i]));
                out += escaped;
            } else {
                out += text[i];
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Valdrome::Utilities::LineFormatter formatter;
    const spdlog::details::log_msg msg(std::chrono::system_clock::time_point{}, {}, "Fuzz", spdlog::level::info,
                                       spdlog::string_view_t(text.data(), text.size()));
    spdlog::memory_buf_t out;
    formatter.format(msg, out);
    const std::string line(out.data(), out.size());
    const std::string_view head = "] INFO\t";
    const std::size_t start = line.find(head);
    if (start != 14 || line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) std::abort();
    const std::string body = line.substr(start + head.size(), line.size() - 2 - start - head.size());
    if (body != Reference(text)) std::abort();
    return 0;
}
