/*
 * Checks the embedded icon byte by byte: its lookup by exact name, then its ICO directory and the
 * PNG image behind each entry. ICO numbers are little-endian and PNG numbers big-endian, hence the
 * two readers. The walk over the entries carries the expected offset along, which proves that the
 * images lie back to back and fill the data to its end.
 */
#include "resources/EmbeddedResources.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace Valdrome::Resources {
namespace {

// Starts at the last byte and shifts down to the first, so the bytes 10 00 (hex) give 16. The cast
// keeps bytes from 0x80 up from being sign-extended over the higher bits. The width may be at most
// 4.
uint32_t Le(std::string_view bytes, std::size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint32_t Be32(std::string_view bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(EmbeddedResources, FindsOnlyTheIconByItsExactName) {
    EXPECT_TRUE(EmbeddedResources::Find("Valdrome.Resources.icon.ico").has_value());
    EXPECT_FALSE(EmbeddedResources::Find("valdrome.resources.icon.ico").has_value());
    EXPECT_FALSE(EmbeddedResources::Find("icon.ico").has_value());
    EXPECT_FALSE(EmbeddedResources::Find("").has_value());
}

// An ICO of three PNG-compressed 32-bit RGBA images, 16, 32 and 64 pixels.
TEST(EmbeddedResources, IconIsAnIcoOfThreePngImages) {
    const std::string_view icon = *EmbeddedResources::Find(EmbeddedResources::IconName);
    // The header of 6 bytes and three entries of 16 make 54, so this must hold before the fixed
    // reads below.
    ASSERT_GE(icon.size(), 6u + 3 * 16);
    EXPECT_EQ(Le(icon, 0, 2), 0u);  // reserved
    EXPECT_EQ(Le(icon, 2, 2), 1u);  // icon
    ASSERT_EQ(Le(icon, 4, 2), 3u);
    const uint32_t sizes[] = {16, 32, 64};
    std::size_t expectedOffset = 6 + 3 * 16;
    for (int i = 0; i < 3; ++i) {
        const std::size_t entry = 6 + 16 * i;
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(Le(icon, entry, 1), sizes[i]);
        EXPECT_EQ(Le(icon, entry + 1, 1), sizes[i]);
        EXPECT_EQ(Le(icon, entry + 4, 2), 1u);   // planes
        EXPECT_EQ(Le(icon, entry + 6, 2), 32u);  // bits per pixel
        const uint32_t length = Le(icon, entry + 8, 4);
        const uint32_t offset = Le(icon, entry + 12, 4);
        ASSERT_EQ(offset, expectedOffset);
        // Adding in size_t keeps a large offset and length from wrapping around in 32 bits; substr
        // below relies on this bound.
        ASSERT_LE(std::size_t{offset} + length, icon.size());
        expectedOffset += length;

        const std::string_view png = icon.substr(offset, length);
        ASSERT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(Be32(png, 16), sizes[i]);  // width
        EXPECT_EQ(Be32(png, 20), sizes[i]);  // height
        EXPECT_EQ(png[24], 8);               // bits per channel
        EXPECT_EQ(png[25], 6);               // RGBA
        // The closing chunk ends with its 4-byte type and a 4-byte checksum, so the type starts 8
        // bytes before the end.
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    }
    // No bytes are left over after the last image.
    EXPECT_EQ(expectedOffset, icon.size());
}

}  // namespace
}  // namespace Valdrome::Resources
