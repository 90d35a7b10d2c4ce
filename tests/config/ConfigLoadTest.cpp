/*
 * Checks what Config::Load makes of a configuration file, by writing given bytes to a real file
 * and examining the optional result. The fixture supplies a clean folder and a helper that writes
 * and loads in one step, so a test is mainly a text and its expected values. The first tests fix
 * the defaults and how members override them; the later ones cover refused input, limits on
 * escapes and time spans, text encodings and null values. A helper builds UTF-16 and UTF-32 input
 * in either byte order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/Config.hpp"

namespace Valdrome::Configs {
namespace {

namespace fs = std::filesystem;

// Gives a braced list a type, which the comparison macros cannot deduce themselves. A Text may
// also be null, as the last test uses.
std::vector<Text> Texts(std::initializer_list<Text> texts) { return texts; }

// UTF-16 or UTF-32 bytes with their byte-order mark; the units are taken as they are, so
// that broken text can be made too.
template <class Unit>
std::string Encode(std::basic_string_view<Unit> units, bool bigEndian) {
    // Two bytes for UTF-16 and four for UTF-32; the same code serves both.
    constexpr int width = sizeof(Unit);
    std::string bytes;
    const auto put = [&](uint32_t unit) {
        // Byte k is taken from the low end, or from the high end for big-endian. The mark 0xFEFF
        // in two bytes thus becomes FF FE or FE FF, and in four bytes FF FE 00 00 or 00 00 FE FF.
        for (int k = 0; k < width; ++k) bytes += static_cast<char>(unit >> (8 * (bigEndian ? width - 1 - k : k)) & 0xFF);
    };
    put(0xFEFF);
    for (const Unit unit : units) put(static_cast<uint32_t>(unit));
    return bytes;
}

// A configuration folder of its own for each test.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests apart that run at the same time in separate
        // processes.
        folder_ = fs::temp_directory_path() / ("valdrome-config-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left a folder behind, and its files would
        // reach this test.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Configs");
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path() const { return (folder_ / "Configs" / "config.vdcfg").string(); }

    std::optional<Config> Load(std::string_view bytes) {
        // The stream is a temporary, so it is closed and its bytes are written out before the load
        // on the next line. Binary mode and the explicit size keep zero bytes and line ends as
        // given, and opening truncates what an earlier call wrote.
        std::ofstream(Path(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return Config::Load(Path());
    }

    fs::path folder_;
};

TEST_F(ConfigFile, AnEmptyObjectGivesEveryDefault) {
    const auto config = Load("{}");
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->AllowResponseRootPath);
    EXPECT_FALSE(config->AllowRobot);
    EXPECT_TRUE(config->AllowShortFileRoutes);
    EXPECT_TRUE(config->BlockCommonAttackPath);
    EXPECT_EQ(*config->CommonAttackPath, Texts({}));
    // One hour, in ticks.
    EXPECT_EQ(config->FlushInterval.Ticks, 3600 * TicksPerSecond);
    EXPECT_EQ(*config->Icon, "");
    EXPECT_EQ(*config->IpBlackLists, Texts({}));
    EXPECT_EQ(*config->IpWhiteLists, Texts({}));
    EXPECT_FALSE(config->LocalhostOnly);
    EXPECT_TRUE(config->RefererCheck);
    EXPECT_EQ(*config->RefererUris, Texts({}));
    EXPECT_EQ(config->ServicePort, 5269);
    // Stops the test here if the part is absent, because the lines after it dereference it.
    ASSERT_TRUE(config->Log);
    EXPECT_EQ(config->Log->BufferSize, 20);
    EXPECT_TRUE(config->Log->IsEnabled);
    ASSERT_TRUE(config->FileSource);
    EXPECT_EQ(*config->FileSource->DefaultVariants, Texts({"windows"}));
    EXPECT_EQ(*config->FileSource->ExtensionNames, Texts({"7z", "exe", "rar", "zip"}));
    EXPECT_EQ(*config->FileSource->FilenamePrefix, "");
    EXPECT_EQ(*config->FileSource->Root, "./file");
    EXPECT_EQ(*config->FileSource->VariantPrefix, "_");
    EXPECT_EQ(*config->FileSource->VersionPrefix, " v");
}

// Each value differs from the default checked above, so a member that was not read would show.
// "00:30:00" must come out as 30 * 60 = 1800 seconds.
TEST_F(ConfigFile, EveryMemberSet) {
    const auto config = Load(R"({"AllowResponseRootPath":false,"AllowRobot":true,"AllowShortFileRoutes":false,)"
                             R"("BlockCommonAttackPath":false,"CommonAttackPath":["wp-admin","a b"],)"
                             R"("FileSource":{"DefaultVariants":["linux","windows"],"ExtensionNames":["zip"],)"
                             R"("FilenamePrefix":"pre-","Root":"/srv/files","VariantPrefix":"-","VersionPrefix":"v"},)"
                             R"("FlushInterval":"00:30:00","Icon":"icon.ico","IpBlackLists":["10.0.0.0/8"],)"
                             R"("IpWhiteLists":["127.0.0.1"],"LocalhostOnly":true,"Log":{"BufferSize":5,"IsEnabled":false},)"
                             R"("RefererCheck":false,"RefererUris":["https://example.org"],"ServicePort":8080})");
    ASSERT_TRUE(config);
    EXPECT_FALSE(config->AllowResponseRootPath);
    EXPECT_EQ(config->AllowRobot, true);
    EXPECT_FALSE(config->AllowShortFileRoutes);
    EXPECT_FALSE(config->BlockCommonAttackPath);
    EXPECT_EQ(*config->CommonAttackPath, Texts({"wp-admin", "a b"}));
    EXPECT_EQ(*config->FileSource->DefaultVariants, Texts({"linux", "windows"}));
    EXPECT_EQ(*config->FileSource->ExtensionNames, Texts({"zip"}));
    EXPECT_EQ(*config->FileSource->FilenamePrefix, "pre-");
    EXPECT_EQ(*config->FileSource->Root, "/srv/files");
    EXPECT_EQ(*config->FileSource->VariantPrefix, "-");
    EXPECT_EQ(*config->FileSource->VersionPrefix, "v");
    EXPECT_EQ(config->FlushInterval.Ticks, 30 * 60 * TicksPerSecond);
    EXPECT_EQ(*config->Icon, "icon.ico");
    EXPECT_EQ(*config->IpBlackLists, Texts({"10.0.0.0/8"}));
    EXPECT_EQ(*config->IpWhiteLists, Texts({"127.0.0.1"}));
    EXPECT_TRUE(config->LocalhostOnly);
    EXPECT_EQ(config->Log->BufferSize, 5);
    EXPECT_FALSE(config->Log->IsEnabled);
    EXPECT_FALSE(config->RefererCheck);
    EXPECT_EQ(*config->RefererUris, Texts({"https://example.org"}));
    EXPECT_EQ(config->ServicePort, 8080);
}

TEST_F(ConfigFile, OneMemberChangesThatMemberAlone) {
    const auto port = Load(R"({"ServicePort":8080})");
    ASSERT_TRUE(port);
    // A default-constructed Config is the reference for members that the text does not mention.
    Config expected;
    expected.ServicePort = 8080;
    EXPECT_EQ(port->ServicePort, 8080);
    EXPECT_EQ(port->FlushInterval, expected.FlushInterval);
    EXPECT_EQ(*port->FileSource->Root, "./file");

    // The same holds one level down: an object that names only Root leaves its other members at
    // their defaults.
    const auto root = Load(R"({"FileSource":{"Root":"other"}})");
    ASSERT_TRUE(root);
    EXPECT_EQ(*root->FileSource->Root, "other");
    EXPECT_EQ(*root->FileSource->ExtensionNames, *expected.FileSource->ExtensionNames);
    EXPECT_EQ(*root->FileSource->DefaultVariants, Texts({"windows"}));
    EXPECT_EQ(*root->FileSource->VersionPrefix, " v");
}

TEST_F(ConfigFile, EveryFailureGivesNothing) {
    // Among these are empty input, a second value after the object, a trailing comma, a comment,
    // and values of the wrong type. 65536 is one above the largest 16-bit port, and "1 " fails for
    // its trailing space.
    for (const char* text : {"", "   \n\t", "null", "[]", "\"{}\"", "5", "true", "{", "{} {}", "{\"a\":1,}",
                             "{/*c*/}", "{\"ServicePort\":65536}", "{\"ServicePort\":\"8080\"}", "{\"FlushInterval\":1800}",
                             "{\"FlushInterval\":\"1 \"}", "{\"AllowRobot\":\"true\"}", "{\"RefererCheck\":\"no\"}",
                             "{\"Log\":{\"BufferSize\":5.5}}", "{\"FileSource\":{\"Root\":5}}",
                             "{\"FileSource\":{\"ExtensionNames\":\"zip\"}}", "{\"LocalhostOnly\":null}"}) {
        EXPECT_FALSE(Load(text)) << text;
    }
    EXPECT_FALSE(Config::Load((folder_ / "Configs" / "missing.vdcfg").string()));
    EXPECT_FALSE(Config::Load((folder_ / "NoFolder" / "config.vdcfg").string()));
    // Here the path names a folder, which must give nothing just like a missing file.
    EXPECT_FALSE(Config::Load((folder_ / "Configs").string()));
}

// A lone surrogate escape is harmless in a member that is skipped, at any depth, but fails the
// load in one that is read, such as Icon.
TEST_F(ConfigFile, SkippedMembersHoldAnyEscapeAndTimeSpansCountTheirBytesAsWritten) {
    std::string escapedZeros;
    // Each escape is six bytes for one zero. All 27 make 162 bytes and are refused; without the
    // first, 26 make 156 and load. The plain cases meet the same limit: 155 zeros and a 1 are 156
    // bytes, one more zero is too many.
    for (int i = 0; i < 27; ++i) escapedZeros += "\\u0030";
    const std::u16string_view skipped16 = u"{\"Note\":[\"\\uDC00\"],\"ServicePort\":1}";
    const struct {
        std::string Bytes;
        bool Loads;
    } cases[] = {
        {R"({"Note":"\uD800 x","ServicePort":1})", true},
        {R"({"FileSource":{"Extra":{"\uD800":"\uDFFF"}},"ServicePort":1})", true},
        {Encode(skipped16, false), true},
        {R"({"Icon":"\uD800","ServicePort":1})", false},
        {R"({"FlushInterval":")" + std::string(155, '0') + "1\",\"ServicePort\":1}", true},
        {R"({"FlushInterval":")" + std::string(156, '0') + "1\",\"ServicePort\":1}", false},
        {R"({"FlushInterval":")" + escapedZeros.substr(6) + "\",\"ServicePort\":1}", true},
        {R"({"FlushInterval":")" + escapedZeros + "\",\"ServicePort\":1}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        const auto config = Load(c.Bytes);
        ASSERT_EQ(config.has_value(), c.Loads);
        if (config) {
            // ServicePort comes after the member under test and differs from its default 5269, so
            // the value 1 shows that reading went on correctly behind it.
            EXPECT_EQ(config->ServicePort, 1);
        }
    }
}

// The text includes U+1F600, which takes four bytes in UTF-8, a surrogate pair in UTF-16 and one
// unit in UTF-32. Without a mark the bytes are read as UTF-8. The little-endian UTF-32 mark begins
// with the UTF-16 one, so the two must be told apart.
TEST_F(ConfigFile, ByteOrderMarksSelectTheEncoding) {
    const std::u16string_view text16 = u"{\"Icon\":\"caf\u00E9 \U0001F600\",\"ServicePort\":1}";
    const std::u32string_view text32 = U"{\"Icon\":\"caf\u00E9 \U0001F600\",\"ServicePort\":1}";
    const std::string encodings[] = {"{\"Icon\":\"caf\u00E9 \U0001F600\",\"ServicePort\":1}",
                                     "\xEF\xBB\xBF{\"Icon\":\"caf\u00E9 \U0001F600\",\"ServicePort\":1}",
                                     Encode(text16, false), Encode(text16, true), Encode(text32, false), Encode(text32, true)};
    for (const auto& bytes : encodings) {
        const auto config = Load(bytes);
        ASSERT_TRUE(config) << bytes.size();
        EXPECT_EQ(*config->Icon, "caf\u00E9 \U0001F600");
        EXPECT_EQ(config->ServicePort, 1);
    }
}

TEST_F(ConfigFile, UndecodableBytesBecomeReplacementCharacters) {
    // The literal is split because \xFFb would be read as one longer hex escape. FF can never
    // occur in UTF-8, and E4 B8 is a three-byte character cut short; each gives one replacement
    // character, and the closing quote survives.
    const auto utf8 = Load("{\"Icon\":\"a\xFF" "b\xE4\xB8\"}");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(*utf8->Icon, "a\uFFFDb\uFFFD");
    // A lone surrogate in UTF-16 and a unit beyond U+10FFFF in UTF-32.
    const char16_t lone[] = {u'{', u'"', u'I', u'c', u'o', u'n', u'"', u':', u'"', 0xD800, u'x', u'"', u'}'};
    const char32_t beyond[] = {U'{', U'"', U'I', U'c', U'o', U'n', U'"', U':', U'"', 0x110000, U'"', U'}'};
    for (const auto& bytes : {Encode(std::u16string_view(lone, std::size(lone)), false),
                              Encode(std::u16string_view(lone, std::size(lone)), true),
                              Encode(std::u32string_view(beyond, std::size(beyond)), false)}) {
        const auto config = Load(bytes);
        ASSERT_TRUE(config);
        // Only the start is compared, because the UTF-16 text has an x after the broken unit and
        // the UTF-32 text does not.
        EXPECT_TRUE(config->Icon->starts_with("\uFFFD")) << *config->Icon;
    }
    // A broken byte outside a string is no JSON any more.
    EXPECT_FALSE(Load("{\"Icon\":\"a\"\xFF}"));
    // An odd byte at the end of UTF-16 text is a replacement character after the object.
    EXPECT_FALSE(Load(std::string("\xFF\xFE{\0}\0\x20", 7)));
}

TEST_F(ConfigFile, NullDefaultVariantsAreAcceptedAsAbsent) {
    const auto list = Load(R"({"FileSource":{"DefaultVariants":null}})");
    ASSERT_TRUE(list);
    // Null replaces the default list with no list at all, so "windows" does not come back.
    EXPECT_FALSE(list->FileSource->DefaultVariants);
    const auto entries = Load(R"({"FileSource":{"DefaultVariants":["a",null]}})");
    ASSERT_TRUE(entries);
    // A null entry keeps its place in the list and is not dropped.
    EXPECT_EQ(*entries->FileSource->DefaultVariants, Texts({"a", std::nullopt}));
}

}  // namespace
}  // namespace Valdrome::Configs
