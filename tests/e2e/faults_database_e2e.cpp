// A damaged download database at start: the server must refuse to start and leave the file
// exactly as it was, with no temporary file, no backup and no log file made. The damaged
// files are built here byte by byte (stored deflate blocks), and the same builder's undamaged
// output must load, so each refusal is owed to its damage alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "e2e/support/StoredGzip.hpp"

namespace Valdrome::E2e {
namespace {

// Builds database files in memory, sound and damaged, plants them in a server's folder and checks
// whether the process starts. The damaged ones are made by changing single bytes of a sound gzip
// file, by leaving out its container, or by packing JSON that breaks the expected form. The
// checksum and the zlib wrapper serve the one case where valid deflate data comes in another
// container. A first test loads the untouched output, without which the refusals in the second
// would prove nothing.
uint32_t Adler32(std::string_view data) {
    uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        // Both sums are kept below 65521, the largest prime under 65536, so each fits its 16-bit
        // half of the result. For the single byte "a" (97) both become 98, giving 0x00620062.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::string Zlib(std::string_view text) {
    std::string out("\x78\x01", 2);
    out += StoredDeflate(text);
    uint32_t adler = Adler32(text);
    // The zlib trailer holds the checksum with its highest byte first, so the shifts run 24, 16,
    // 8, 0; gzip stores its trailer the other way round.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((adler >> shift) & 0xFF));
    return out;
}

constexpr const char* Records = R"({"Tool::1.0::windows":{"Counter":7,"LastAccess":"2026-12-01T10:00:00+00:00"}})";

ServerOptions WithDatabase(const std::string& bytes) {
    ServerOptions options;
    options.Files = {{"file/Tool v1.0_windows.zip", "zip bytes"}, {"database.vddb", bytes}};
    return options;
}

TEST(DamagedDatabase, TheBuilderItselfMakesFilesThatLoad) {
    // Both ways of calling the builder must load, because the damaged cases below use both.
    for (const auto& bytes : {Gzip(Records), Gzip(Records, false)}) {
        ServerProcess server(WithDatabase(bytes));
        ASSERT_TRUE(server.Start()) << server.Stderr();
        HttpClient client(server.Port());
        auto answer = client.Get("/s/downloads");
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->Body.find(R"("Counter":7)"), std::string::npos) << answer->Body;
    }
}

TEST(DamagedDatabase, StopsTheStartAndStaysUntouched) {
    std::string badCrc = Gzip(Records);
    // A gzip file ends with eight bytes, the CRC-32 and then the length, both lowest byte first.
    // Flipping a bit at size - 8 spoils only the CRC, and at size - 4 only the length.
    badCrc[badCrc.size() - 8] ^= 0x01;
    std::string badLength = Gzip(Records);
    badLength[badLength.size() - 4] ^= 0x01;
    std::string badBlock = Gzip(Records);
    // Offset 10 is the first byte behind the fixed gzip header. The value 7 is binary 111: the
    // lowest bit marks the last block, and the two above it are the type.
    badBlock[10] = '\x07';  // block type 3 is reserved
    std::string badMethod = Gzip(Records);
    // The third header byte names the compression method, for which gzip files use 8, deflate.
    badMethod[2] = '\x07';
    const std::string records = Records;
    // The cases go from the container inwards: header, trailer and blocks first, then the JSON as
    // a whole, then single values. Those from the root array on are packed soundly, so only the
    // check of their content can refuse them. The oversized counter is 2 to the power of 64, one
    // more than an unsigned 64-bit number can hold.
    const struct {
        const char* Label;
        std::string Bytes;
    } cases[] = {
        {"empty file", ""},
        {"gzip header only", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0A", 10)},
        {"wrong check value", badCrc},
        {"wrong length", badLength},
        {"reserved block type", badBlock},
        {"unknown compression method", badMethod},
        {"cut in the middle of the JSON", Gzip(records.substr(0, records.size() / 2), false)},
        {"bare zlib stream", Zlib(Records)},
        {"bare deflate data", StoredDeflate(Records)},
        {"root array", Gzip("[]")},
        {"JSON with a trailing comma", Gzip(R"({"Tool::1.0::windows":{"Counter":1},})")},
        {"counter as a string", Gzip(R"({"Tool::1.0::windows":{"Counter":"5"}})")},
        {"counter with a fraction", Gzip(R"({"Tool::1.0::windows":{"Counter":5.0}})")},
        {"negative counter", Gzip(R"({"Tool::1.0::windows":{"Counter":-1}})")},
        {"counter beyond 64 bits", Gzip(R"({"Tool::1.0::windows":{"Counter":18446744073709551616}})")},
        {"last access not a date", Gzip(R"({"Tool::1.0::windows":{"LastAccess":"yesterday"}})")},
        {"last access null", Gzip(R"({"Tool::1.0::windows":{"LastAccess":null}})")},
        {"record as a number", Gzip(R"({"Tool::1.0::windows":3})")},
        {"text after the object", Gzip(std::string(Records) + "x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        ServerProcess server(WithDatabase(c.Bytes));
        EXPECT_FALSE(server.Start());
        EXPECT_NE(server.ExitCode(), 0);
        EXPECT_FALSE(server.Stderr().empty());
        // The comparison covers all bytes, zeros included, since both sides are strings with their
        // own length.
        EXPECT_EQ(server.ReadFile("database.vddb"), c.Bytes);
        EXPECT_FALSE(server.Exists("tmp"));
        EXPECT_FALSE(server.Exists("database.vddb.bak"));
        // A missing log file means that the database has to be read before logging to disk begins,
        // so the reason for the refusal is expected on the error output alone.
        EXPECT_FALSE(server.Exists(ServerProcess::LogPath("log.log")));
    }
}

}  // namespace
}  // namespace Valdrome::E2e
