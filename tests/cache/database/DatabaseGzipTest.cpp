/*
 * Checks GzipCompress and GzipDecompress against zlib and against streams that the tests cut, join
 * or damage. SampleText makes repeatable input, and Deflate wraps it in the other formats or with
 * other header fields. The tests fix a distinction for readers: a stream that merely ends early
 * gives the data it holds, while a foreign format or a failed check throws.
 */
#include "cache/DatabaseGzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace Valdrome::Caches {
namespace {

std::string SampleText(std::size_t size) {
    // Words and noise, so that the stream spans many deflate blocks and output chunks.
    std::mt19937 random(7);
    std::string text;
    while (text.size() < size) {
        text += "{\"Tool v" + std::to_string(random() % 100) + "::windows\":";
        text += static_cast<char>('a' + random() % 26);
    }
    // The last word may run past the end, so the text is cut to the exact size. For size 0 the
    // loop does not run.
    text.resize(size);
    return text;
}

uint32_t LittleEndian32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    // Goes from the highest byte down, so the bytes 78 56 34 12 give 0x12345678. The cast keeps
    // bytes above 0x7F from turning negative.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// zlib with other wrappers or other header fields, as other tools write them.
std::string Deflate(const std::string& text, int windowBits, gz_header* header = nullptr) {
    z_stream stream{};
    // For zlib, 15 window bits give its own wrapper, 31 a gzip wrapper and -15 bare deflate data.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (header != nullptr) {
        EXPECT_EQ(deflateSetHeader(&stream, header), Z_OK);
    }
    // Asked for after the header is set, so that the bound includes it and a single deflate call
    // can finish the stream.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(DatabaseGzip, WritesTheFixedHeaderTheDefaultDeflateDataAndTheTrailer) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{300'000}}) {
        SCOPED_TRACE(size);
        const std::string text = SampleText(size);
        const std::string gz = GzipCompress(text);
        // Ten header bytes and eight trailer bytes are the least possible. The subtraction of 18
        // below relies on it.
        ASSERT_GE(gz.size(), 18u);
        // The length is given because the header contains zero bytes, which would end a plain
        // literal.
        EXPECT_EQ(gz.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0A", 10));
        // Level 6, 32 KiB window, memory level 8: the same deflate data as a bare stream made so.
        EXPECT_EQ(gz.substr(10, gz.size() - 18), Deflate(text, -15));
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
        EXPECT_EQ(LittleEndian32(gz, gz.size() - 8), crc);
        EXPECT_EQ(LittleEndian32(gz, gz.size() - 4), static_cast<uint32_t>(text.size()));
        EXPECT_EQ(GzipDecompress(gz), text);
    }
}

TEST(DatabaseGzip, ReadsWhatOtherToolsWrite) {
    const std::string text = SampleText(100'000);
    std::string name = "database.json";
    gz_header header{};
    header.time = 1'700'000'000;
    header.os = 3;
    header.name = reinterpret_cast<Bytef*>(name.data());
    // Adds a checksum of the header, one more optional field that the reader has to get past, like
    // the name.
    header.hcrc = 1;
    EXPECT_EQ(GzipDecompress(Deflate(text, 31, &header)), text);
    // Files joined by cat are one gzip stream.
    EXPECT_EQ(GzipDecompress(GzipCompress("{\"a\":") + GzipCompress("null}")), "{\"a\":null}");
}

TEST(DatabaseGzip, AStreamThatEndsEarlyGivesWhatItHolds) {
    const std::string text = SampleText(200'000);
    const std::string gz = GzipCompress(text);
    EXPECT_EQ(GzipDecompress(gz.substr(0, gz.size() - 8)), text) << "no trailer";
    EXPECT_EQ(GzipDecompress(gz.substr(0, gz.size() - 3)), text) << "half a trailer";
    const std::string half = GzipDecompress(gz.substr(0, gz.size() / 2));
    EXPECT_LT(half.size(), text.size());
    EXPECT_GT(half.size(), 0u);
    // What comes out of a cut stream must be an exact beginning of the text.
    EXPECT_EQ(half, text.substr(0, half.size()));
    EXPECT_EQ(GzipDecompress(gz.substr(0, 5)), "") << "half a header";
    EXPECT_EQ(GzipDecompress(""), "");
}

TEST(DatabaseGzip, RefusesOtherStreamsAndDamagedData) {
    const std::string text = SampleText(50'000);
    const std::string gz = GzipCompress(text);
    // XOR with a non-zero value always changes the byte. In the cases below, offset 1 lies in the
    // identification, 12 just behind the ten-byte header, size - 6 in the check value and size - 2
    // in the length.
    auto flipped = [&](std::size_t at) {
        std::string copy = gz;
        copy[at] = static_cast<char>(copy[at] ^ 0x55);
        return copy;
    };
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"plain JSON", "{\"k\":{\"Counter\":1}}"},
        {"bare zlib stream", Deflate(text, 15)},
        {"bare deflate stream", Deflate(text, -15)},
        {"wrong identification", flipped(1)},
        {"wrong check value", flipped(gz.size() - 6)},
        {"wrong length", flipped(gz.size() - 2)},
        {"damaged deflate data", flipped(12)},
        {"garbage after the member", gz + "garbage!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(GzipDecompress(c.Bytes), std::runtime_error);
    }
}

}  // namespace
}  // namespace Valdrome::Caches
