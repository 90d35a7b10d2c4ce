#pragma once
// Gzip and deflate data built byte by byte from stored (uncompressed) blocks, for database files
// that tests write themselves, sound or damaged on purpose.
#include <cstdint>
#include <string>
#include <string_view>

namespace Valdrome::E2e {

inline uint32_t Crc32(std::string_view data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Stored deflate blocks of at most 65535 bytes each, the last one marked final.
inline std::string StoredDeflate(std::string_view text) {
    std::string out;
    do {
        const std::string_view block = text.substr(0, 65535);
        text.remove_prefix(block.size());
        out.push_back(text.empty() ? '\x01' : '\x00');
        PutLittle(out, static_cast<uint32_t>(block.size()), 2);
        PutLittle(out, static_cast<uint32_t>(~block.size()) & 0xFFFF, 2);
        out.append(block);
    } while (!text.empty());
    return out;
}

// A gzip member of the text; without its trailer when asked (a stream cut short).
inline std::string Gzip(std::string_view text, bool trailer = true) {
    std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0A", 10);
    out += StoredDeflate(text);
    if (trailer) {
        PutLittle(out, Crc32(text), 4);
        PutLittle(out, static_cast<uint32_t>(text.size()), 4);
    }
    return out;
}

}  // namespace Valdrome::E2e
