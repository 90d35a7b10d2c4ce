#include <gtest/gtest.h>

#include <cstdio>

#include "config/Config.hpp"
#include "contracts/Meta.hpp"
#include "support/ValueTexts.hpp"

namespace Valdrome {
namespace {

using Configs::Config;
using DataClasses::DownloadRecord;

bool Refused(const std::string& json) {
    try {
        Meta::Read<Config>(json);
        return false;
    } catch (const JsonError&) {
        return true;
    }
}

Config Read(const std::string& json) {
    auto config = Meta::Read<Config>(json);
    EXPECT_TRUE(config) << json;
    return config ? *config : Config{};
}

std::vector<Text> Texts(std::initializer_list<Text> texts) { return texts; }

TEST(ReadNumbers, IntegersAreJudgedByTheirText) {
    struct Case {
        const char* Json;
        bool Accepted;
        int64_t Value;  // ServicePort, Log.BufferSize or, for records, Counter
    };
    const Case ports[] = {
        {"0", true, 0}, {"8080", true, 8080}, {"65535", true, 65535}, {"-0", true, 0},
        {"65536", false, 0}, {"-1", false, 0}, {"8080.0", false, 0}, {"8.08e3", false, 0}, {"8080e0", false, 0},
        {"1E2", false, 0}, {"\"8080\"", false, 0}, {"null", false, 0}, {"true", false, 0}, {"[8080]", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : ports) {
        const std::string json = std::string(R"({"ServicePort":)") + c.Json + "}";
        SCOPED_TRACE(json);
        ASSERT_EQ(!Refused(json), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(Read(json).ServicePort, c.Value);
        }
    }
    const Case bufferSizes[] = {
        {"5", true, 5}, {"-2147483648", true, -2147483648LL}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"5.5", false, 0}, {"5.0", false, 0}, {"\"5\"", false, 0},
    };
    for (const auto& c : bufferSizes) {
        const std::string json = std::string(R"({"Log":{"BufferSize":)") + c.Json + "}}";
        SCOPED_TRACE(json);
        ASSERT_EQ(!Refused(json), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(Read(json).Log->BufferSize, c.Value);
        }
    }
    const std::pair<const char*, bool> counters[] = {
        {"18446744073709551615", true}, {"18446744073709551616", false}, {"-1", false}, {"1.0", false}, {"null", false},
    };
    for (const auto& [text, accepted] : counters) {
        const std::string json = std::string(R"({"k":{"Counter":)") + text + "}}";
        SCOPED_TRACE(json);
        if (accepted) {
            EXPECT_EQ(Meta::ReadDownloadRecords(json)->Find("k")->value().Counter, 18446744073709551615ULL);
        } else {
            EXPECT_THROW(Meta::ReadDownloadRecords(json), JsonError);
        }
    }
}

TEST(ReadNull, ByTheKindOfTheMember) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"AllowResponseRootPath":null})", false}, {R"({"AllowShortFileRoutes":null})", false},
        {R"({"BlockCommonAttackPath":null})", false}, {R"({"FlushInterval":null})", false},
        {R"({"LocalhostOnly":null})", false}, {R"({"RefererCheck":null})", false}, {R"({"ServicePort":null})", false},
        {R"({"Log":{"BufferSize":null}})", false}, {R"({"Log":{"IsEnabled":null}})", false},
        {R"({"AllowRobot":null})", true}, {R"({"CommonAttackPath":null})", true}, {R"({"FileSource":null})", true},
        {R"({"Icon":null})", true}, {R"({"IpBlackLists":null})", true}, {R"({"IpWhiteLists":null})", true},
        {R"({"Log":null})", true}, {R"({"RefererUris":null})", true}, {R"({"FileSource":{"Root":null}})", true},
    };
    for (const auto& [json, accepted] : cases) EXPECT_EQ(!Refused(json), accepted) << json;

    const Config absent = Read(R"({"AllowRobot":null,"CommonAttackPath":null,"FileSource":null,"Icon":null,)"
                               R"("IpBlackLists":null,"IpWhiteLists":null,"Log":null,"RefererUris":null})");
    EXPECT_FALSE(absent.AllowRobot);
    EXPECT_FALSE(absent.CommonAttackPath);
    EXPECT_FALSE(absent.FileSource);
    EXPECT_FALSE(absent.Icon);
    EXPECT_FALSE(absent.IpBlackLists);
    EXPECT_FALSE(absent.IpWhiteLists);
    EXPECT_FALSE(absent.Log);
    EXPECT_FALSE(absent.RefererUris);

    const Config entries = Read(R"({"FileSource":{"Root":null,"DefaultVariants":[null,"linux",null]}})");
    EXPECT_FALSE(entries.FileSource->Root);
    EXPECT_EQ(*entries.FileSource->DefaultVariants, Texts({std::nullopt, "linux", std::nullopt}));
    EXPECT_EQ(*entries.FileSource->VersionPrefix, " v");
}

TEST(ReadKinds, AValueOfTheWrongKindRefusesTheWholeText) {
    for (const char* json : {
             R"({"AllowRobot":"true"})", R"({"RefererCheck":"no"})", R"({"LocalhostOnly":1})",
             R"({"FlushInterval":1800})", R"({"FlushInterval":"00:30:00 "})", R"({"FlushInterval":true})",
             R"({"Icon":5})", R"({"Icon":["a"]})", R"({"FileSource":[]})", R"({"FileSource":"x"})",
             R"({"FileSource":{"Root":5}})", R"({"FileSource":{"ExtensionNames":"zip"}})",
             R"({"FileSource":{"ExtensionNames":["zip",7]}})", R"({"FileSource":{"ExtensionNames":[["zip"]]}})",
             R"({"FileSource":{"DefaultVariants":[{}]}})", R"({"Log":1})", R"({"Log":{"IsEnabled":"false"}})",
             R"({"RefererUris":[true]})", R"({"CommonAttackPath":{}})", "[]", "\"{}\"", "5", "true"}) {
        EXPECT_TRUE(Refused(json)) << json;
    }
}

TEST(ReadMembers, NamesMatchExactlyAndUnknownOnesAreSkippedWhole) {
    const Config config = Read(R"({"servicePort":1,"SERVICEPORT":2,"Other":{"a":[1,[2,{"ServicePort":3}]],"b":null},)"
                               R"("FileSource":{"root":"elsewhere","Extra":[{"Root":"x"}]},"Log":{"bufferSize":"x"},)"
                               R"("List":[1,"a",null,true,{}],"Flag":false})");
    EXPECT_EQ(config.ServicePort, 5269);
    EXPECT_EQ(*config.FileSource->Root, "./file");
    EXPECT_EQ(config.Log->BufferSize, 20);
    // Escapes in names are resolved before the comparison.
    EXPECT_EQ(Read(R"({"Service\u0050ort":7})").ServicePort, 7);
}

TEST(ReadMembers, AMemberGivenTwiceTakesItsLastValue) {
    const Config config = Read(R"({"ServicePort":1,"ServicePort":2,"IpBlackLists":["a","b"],"IpBlackLists":["c"],)"
                               R"("FileSource":{"Root":"first","VersionPrefix":"-"},"FileSource":{"VariantPrefix":"."}})");
    EXPECT_EQ(config.ServicePort, 2);
    EXPECT_EQ(*config.IpBlackLists, Texts({"c"}));
    // The later object alone stands, with the defaults for what it leaves out.
    EXPECT_EQ(*config.FileSource->Root, "./file");
    EXPECT_EQ(*config.FileSource->VersionPrefix, " v");
    EXPECT_EQ(*config.FileSource->VariantPrefix, ".");
}

TEST(ReadMembers, ObjectsAndListsAreReplacedWhole) {
    const Config config = Read(R"({"FileSource":{"ExtensionNames":["zip"],"DefaultVariants":[]},"Log":{"IsEnabled":false}})");
    EXPECT_EQ(*config.FileSource->ExtensionNames, Texts({"zip"}));
    EXPECT_EQ(*config.FileSource->DefaultVariants, Texts({}));
    EXPECT_EQ(*config.FileSource->Root, "./file");
    EXPECT_FALSE(config.Log->IsEnabled);
    EXPECT_EQ(config.Log->BufferSize, 20);
    // Texts keep their spaces.
    EXPECT_EQ(*Read(R"({"FileSource":{"VersionPrefix":" v ","FilenamePrefix":"\t"}})").FileSource->VersionPrefix, " v ");
}

TEST(ReadSyntax, StrictJsonOnly) {
    for (const char* json : {
             "", " ", "{", "{\"ServicePort\":1,}", "{\"a\":[1,]}", "{} {}", "{}x", "{}/* c */", "// c\n{}",
             "{/* c */}", "{'ServicePort':1}", "{\"ServicePort\":NaN}", "{\"ServicePort\":01}", "{\"Icon\":\"\x01\"}",
             "{\"Icon\":\"\\x\"}", "{\"Icon\":\"\xFF\"}", "{\"Icon\":\"\\uD800\"}", "\xEF\xBB\xBF", "{ServicePort:1}"}) {
        EXPECT_TRUE(Refused(json)) << json;
    }
    EXPECT_FALSE(Meta::Read<Config>("null"));
    EXPECT_FALSE(Meta::Read<Config>(" \r\n\tnull \n"));
    EXPECT_EQ(Read("\xEF\xBB\xBF{\"ServicePort\":1}").ServicePort, 1);
    EXPECT_EQ(Read(" \n{\"ServicePort\" : 1 }\r\n\t").ServicePort, 1);
}

TEST(ReadSyntax, ErrorsTellWhatAndWhere) {
    try {
        Meta::Read<Config>(R"({"Icon":"a","ServicePort":"8080"})");
        FAIL();
    } catch (const JsonError& error) {
        EXPECT_NE(std::string(error.what()).find("ServicePort"), std::string::npos) << error.what();
        EXPECT_GE(error.Position, 26u);
        EXPECT_LE(error.Position, 33u);
    }
}

TEST(ReadSyntax, NestingDeeperThan64IsRefused) {
    const auto nested = [](std::size_t depth) {
        return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    EXPECT_NO_THROW(Meta::Read<Config>(nested(64)));
    EXPECT_THROW(Meta::Read<Config>(nested(65)), JsonError);
    EXPECT_THROW(Meta::Read<Config>(std::string(100'000, '[')), JsonError);
    EXPECT_THROW(Meta::ReadDownloadRecords(std::string(100'000, '[')), JsonError);
    EXPECT_THROW(Meta::ReadDownloadRecords("{\"k\":" + std::string(100'000, '{')), JsonError);
}

TEST(ReadSyntax, LongTextsArriveWhole) {
    const std::string icon(200'000, 'i');
    const std::string json = R"({"Ic\u006Fn":")" + icon + R"(\u00E9","FileSource":{"DefaultVariants":[")" + icon + "\"]}}";
    const Config config = Read(json);
    EXPECT_EQ(*config.Icon, icon + "\u00E9");
    EXPECT_EQ(*config.FileSource->DefaultVariants, Texts({icon}));
}

// Escapes that the parser itself would refuse, RFC 8259 allows: a surrogate without its partner.
TEST(ReadSurrogates, ASkippedValueMayHoldLoneSurrogates) {
    const struct {
        const char* Json;
        const char* Icon;  // read after what is skipped: strings are still told apart
    } cases[] = {
        {R"({"Note":"\uD800 x","Icon":"a"})", "a"},
        {R"({"Note":["\uDC00"],"Icon":"\u00E9"})", "\u00E9"},
        {R"({"Note":"\ud800\ud800\udc00\udfff","Icon":"\uD83D\uDE00"})", "\U0001F600"},
        {R"({"Note":"\uDBFF\u0041\uDBFF","Icon":"\\\""})", "\\\""},
        {R"({"Note":{"\uD800":[{"\uDC00":"\uDFFF"}]},"Icon":"\"\uD83D\uDE00\""})", "\"\U0001F600\""},
        {R"({"FileSource":{"Extra":"\uD800"},"Log":{"X":"\uDC00"},"Icon":"b\\uD800"})", "b\\uD800"},
        {R"({"Note":"\\\"\uD800\\","Icon":"c"})", "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        const Config config = Read(c.Json);
        EXPECT_EQ(*config.Icon, c.Icon);
    }
    const auto records =
        Meta::ReadDownloadRecords(R"({"A::::":{"Counter":1,"Note":"\uD800 x"},"B\u00E9":{"X":["\uDC00"]}})");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->Find("A::::")->value().Counter, 1u);
    EXPECT_TRUE(records->Find("B\u00E9"));
}

TEST(ReadSurrogates, ATextThatIsReadMustNotHoldOne) {
    for (const char* json : {R"({"Icon":"\uD800"})", R"({"Icon":"x\uDC00"})", R"({"Icon":"\uD800\u0041"})",
                             R"({"Icon":"\uDBFF\uDBFF\uDC00"})", R"({"IpBlackLists":["ok","\uDFFF"]})",
                             R"({"\uD800":1})", R"({"FileSource":{"\uDC00Root":"x"}})", R"({"FlushInterval":"\uD800"})",
                             R"({"Note":"\uD800","Icon":"\uDC00"})"}) {
        SCOPED_TRACE(json);
        try {
            Meta::Read<Config>(json);
            ADD_FAILURE() << "read";
        } catch (const JsonError& error) {
            EXPECT_NE(std::string(error.what()).find("lone surrogate"), std::string::npos) << error.what();
        }
    }
    for (const char* json : {R"({"\uD800::::":{"Counter":1}})", R"({"k":{"\uDC00":1}})",
                             R"({"k":{"LastAccess":"2026-12-19T08:19:02\uD800"}})"}) {
        EXPECT_THROW(Meta::ReadDownloadRecords(json), JsonError) << json;
    }
}

// A time span is judged by its length as written: at most 156 bytes between the quotation marks.
TEST(ReadTimeSpan, LengthCountsTheBytesAsWritten) {
    const auto escaped = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += "\\u0030";
        return text;
    };
    const struct {
        std::string Written;
        bool Accepted;
    } cases[] = {
        {std::string(155, '0') + "1", true},
        {std::string(156, '0') + "1", false},
        {escaped(26), true},
        {escaped(27), false},
        {escaped(25) + "000001", true},
        {escaped(25) + "0000001", false},
        {escaped(24) + "000000:01:00", true},
        {escaped(24) + "0000000:01:00", false},
    };
    for (const auto& c : cases) {
        const std::string json = R"({"FlushInterval":")" + c.Written + "\"}";
        SCOPED_TRACE(json);
        EXPECT_EQ(!Refused(json), c.Accepted);
        // The strings before it, skipped or read, with escapes or without, do not change its count.
        const std::string after =
            R"({"Note":["\uD800","a\"\\"],"\u0049con":"\u00E9","FlushInterval":")" + c.Written + "\"}";
        EXPECT_EQ(!Refused(after), c.Accepted);
    }
    // A date's own longest form, every character escaped, is the 252 bytes that it may have.
    std::string date;
    for (const char ch : std::string_view("2026-12-19T08:19:02.1234567890123456+05:30")) {
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04X", ch);
        date += escape;
    }
    ASSERT_EQ(date.size(), 252u);
    const auto records = Meta::ReadDownloadRecords(R"({"k":{"LastAccess":")" + date + "\"}}");
    EXPECT_EQ(Tests::DateTimeOffsetText(records->Find("k")->value().LastAccess), "2026-12-19T08:19:02.1234567+05:30");
}

TEST(ReadRecords, MapKeysAreExactAndTheLastValueWins) {
    const auto records = Meta::ReadDownloadRecords(
        R"({"Tool::1.0::":{"Counter":5,"LastAccess":"2026-12-19T08:19:02.5+00:00"},"tool::1.0::":{"Counter":1},)"
        R"("Gone::::":null,"Tool::1.0::":{"LastAccess":"2026-12-19T10:19:02+02:00","Other":[1]},"Empty":{}})");
    ASSERT_TRUE(records);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *records) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Tool::1.0::", "tool::1.0::", "Gone::::", "Empty"}));
    // The second "Tool::1.0::" is a new record: its Counter is the default, not the first one's.
    const auto& tool = *records->Find("Tool::1.0::");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->Counter, 0u);
    EXPECT_EQ(Tests::DateTimeOffsetText(tool->LastAccess), "2026-12-19T10:19:02+02:00");
    EXPECT_EQ(records->Find("tool::1.0::")->value().Counter, 1u);
    EXPECT_FALSE(*records->Find("Gone::::"));
    EXPECT_EQ(records->Find("Empty")->value(), DownloadRecord{});
}

TEST(ReadRecords, RootAndValueForms) {
    EXPECT_FALSE(Meta::ReadDownloadRecords("null"));
    EXPECT_EQ(Meta::ReadDownloadRecords("{}")->Size(), 0u);
    for (const char* json : {"[]", "{\"k\":[]}", "{\"k\":1}", "{\"k\":\"x\"}", "{\"k\":{\"LastAccess\":null}}",
                             "{\"k\":{\"LastAccess\":\"2026-12-19T08:19:02\\u007A\"}}",
                             "{\"k\":{\"LastAccess\":0}}", "{\"k\":{\"Counter\":\"1\"}}", "{\"k\":{}", "{\"k\":{}}}"}) {
        EXPECT_THROW(Meta::ReadDownloadRecords(json), JsonError) << json;
    }
    // Escapes inside a date are resolved first.
    const auto escaped = Meta::ReadDownloadRecords(R"({"k":{"LastAccess":"2026-12-19T08:19:02\u005A"}})");
    EXPECT_EQ(Tests::DateTimeOffsetText(escaped->Find("k")->value().LastAccess), "2026-12-19T08:19:02+00:00");
}

}  // namespace
}  // namespace Valdrome
