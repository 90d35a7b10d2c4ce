/*
 * Compresses and decompresses whole strings through zlib's streaming interface. Both directions
 * run the same kind of loop: FeedInput hands over the next piece of input, the output string grows
 * when little room is left, and the zlib call advances until the stream ends. The wrapper structs
 * release zlib's state on every way out, exceptions included.
 */
#include "cache/DatabaseGzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace Valdrome::Caches {
namespace {

// In zlib's convention 15 sets the window size and the added 16 selects the gzip wrapper instead
// of the zlib one.
constexpr int GzipWindowBits = 15 + 16;
constexpr int DefaultLevel = 6;
constexpr int DefaultMemLevel = 8;
// RFC 1952 gives 10 to TOPS-20; zlib writes it on Windows, and the file format keeps that byte.
constexpr int OsCodeTops20 = 10;
// The least output room offered to zlib on a turn, not a fixed buffer size.
constexpr std::size_t Chunk = 64 * 1024;

std::runtime_error ZlibFailure(const char* what, const z_stream& stream, int code) {
    std::string message = what;
    message += ": ";
    message += stream.msg != nullptr ? stream.msg : zError(code);
    return std::runtime_error(message);
}

// zlib counts in uInt; feeds the input in pieces it can take.
void FeedInput(z_stream& stream, std::string_view bytes, std::size_t& offset) {
    // Input that zlib has not consumed yet stays in place; moving next_in now would skip it.
    if (stream.avail_in != 0 || offset == bytes.size()) return;
    const std::size_t piece = std::min<std::size_t>(bytes.size() - offset, 1u << 30);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
    stream.avail_in = static_cast<uInt>(piece);
    offset += piece;
}

// Ending a stream whose start failed only returns an error code, so the destructor needs no flag.
struct Deflater {
    z_stream Stream{};
    ~Deflater() { deflateEnd(&Stream); }
};

struct Inflater {
    z_stream Stream{};
    ~Inflater() { inflateEnd(&Stream); }
};

}  // namespace

std::string GzipCompress(std::string_view text) {
    Deflater deflater;
    z_stream& stream = deflater.Stream;
    int code = deflateInit2(&stream, DefaultLevel, Z_DEFLATED, GzipWindowBits, DefaultMemLevel, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) throw ZlibFailure("Cannot start the gzip compressor", stream, code);
    // zlib keeps a pointer to this header and reads it during deflate, so it must outlive the loop
    // below.
    gz_header header{};
    header.time = 0;
    header.os = OsCodeTops20;
    code = deflateSetHeader(&stream, &header);
    if (code != Z_OK) throw ZlibFailure("Cannot set the gzip header", stream, code);

    std::string out;
    out.resize(deflateBound(&stream, static_cast<uLong>(text.size())));
    std::size_t offset = 0;
    do {
        FeedInput(stream, text, offset);
        if (out.size() - stream.total_out < Chunk) out.resize(out.size() + Chunk);
        // Growing the string may move its buffer, so the pointer is taken anew on each turn.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - stream.total_out, 1u << 30));
        // Once the last piece is handed over, offset stays at the end, so each later call also
        // passes Z_FINISH, as zlib requires.
        code = deflate(&stream, offset == text.size() ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible this time; the next turn brings more
        // room or input.
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) throw ZlibFailure("Cannot compress", stream, code);
    } while (code != Z_STREAM_END);
    out.resize(stream.total_out);
    return out;
}

std::string GzipDecompress(std::string_view bytes) {
    Inflater inflater;
    z_stream& stream = inflater.Stream;
    int code = inflateInit2(&stream, GzipWindowBits);
    if (code != Z_OK) throw ZlibFailure("Cannot start the gzip decompressor", stream, code);

    std::string out;
    // Counted here because inflateReset sets total_out back to zero, while the output of all
    // members goes into one string.
    std::size_t produced = 0;
    std::size_t offset = 0;
    for (;;) {
        FeedInput(stream, bytes, offset);
        if (out.size() - produced < Chunk) out.resize(out.size() + Chunk + out.size() / 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        const uInt before = stream.avail_out;
        code = inflate(&stream, Z_NO_FLUSH);
        produced += before - stream.avail_out;
        if (code == Z_STREAM_END) {
            // Another member may follow, as gzip itself writes when files are joined.
            if (stream.avail_in == 0 && offset == bytes.size()) break;
            // The reset keeps next_in and avail_in, so reading goes on right behind the member
            // that ended.
            code = inflateReset(&stream);
            if (code != Z_OK) throw ZlibFailure("Cannot read the next gzip member", stream, code);
            continue;
        }
        // A full output buffer may mean that zlib still holds data, so the end of the input counts
        // only when room was left over.
        if (code == Z_OK || code == Z_BUF_ERROR) {
            // The input has run out before the end of the stream: keep what it gave.
            if (stream.avail_in == 0 && offset == bytes.size() && stream.avail_out != 0) break;
            continue;
        }
        throw ZlibFailure("The gzip stream is damaged", stream, code);
    }
    out.resize(produced);
    return out;
}

}  // namespace Valdrome::Caches
