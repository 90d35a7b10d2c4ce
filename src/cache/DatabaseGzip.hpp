#pragma once
// The gzip member of the database file, as zlib writes it with the gzip wrapper.
#include <string>
#include <string_view>

namespace Valdrome::Caches {

// One gzip member: no name, no time, operating-system code 10, level 6, 32 KiB window,
// memory level 8; the trailer holds CRC-32 and length of the text.
std::string GzipCompress(std::string_view text);

// Accepts gzip only (no bare deflate or zlib stream); members written one after another read
// as one text. A stream that simply ends early gives what it holds so far, unchecked.
// Damaged data or a wrong check value throws std::runtime_error.
std::string GzipDecompress(std::string_view bytes);

}  // namespace Valdrome::Caches
