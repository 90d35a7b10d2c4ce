// Any message becomes exactly one line: the layout, the text with its controls as %XX, CR LF.
// The fast eight-byte scan must agree with a plain byte-by-byte reading.
#include <spdlog/details/log_msg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logging/LineFormatter.hpp"

namespace {

std::string Reference(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += ch;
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
