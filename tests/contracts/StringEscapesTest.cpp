#include "contracts/StringEscapes.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Contracts {
namespace {

struct Expected {
    std::size_t Ordinal;
    std::size_t Bytes;
    bool LoneSurrogate;
};

TEST(StringEscapes, FindsEachEscapedStringByItsPlaceAndMendsLoneSurrogates) {
    const struct {
        const char* Json;
        std::vector<Expected> Strings;
        const char* Mended;  // "" when nothing is mended
    } cases[] = {
        {R"({"a":"b","c":1})", {}, ""},
        {R"({"a\u00E9":"x"})", {{0, 7, false}}, ""},
        {R"(["x","\"","\\",{"\/":""}])", {{1, 2, false}, {2, 2, false}, {3, 2, false}}, ""},
        {R"(["\uD83D\uDE00"])", {{0, 12, false}}, ""},
        {R"(["\uD800x"])", {{0, 7, true}}, R"(["\uFFFDx"])"},
        {R"(["\udc00\ud800\udc00"])", {{0, 18, true}}, R"(["\uFFFD\ud800\udc00"])"},
        {R"(["\uD800\uD800\uDC00","\uDBFF"])", {{0, 18, true}, {1, 6, true}}, R"(["\uFFFD\uD800\uDC00","\uFFFD"])"},
        // A backslash escape between the two halves parts them.
        {R"(["\uDBFF\\uDC00"])", {{0, 13, true}}, R"(["\uFFFD\\uDC00"])"},
        {R"(["a\"b","\uDC00",{"k":"\\"}])", {{0, 4, false}, {1, 6, true}, {3, 2, false}},
         R"(["a\"b","\uFFFD",{"k":"\\"}])"},
        {R"({"k":"\"\"\""})", {{1, 6, false}}, ""},
        // No JSON: nothing past the place where the parser stops.
        {R"({"a":1}\uD800)", {}, ""},
        {R"(["\uD8)", {}, ""},
        {R"(["\uD800)", {}, R"(["\uFFFD)"},
        {R"(["\)", {}, ""},
        {R"(["\u12G4"])", {{0, 6, false}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        const StringEscapes found = FindStringEscapes(c.Json);
        ASSERT_EQ(found.Strings.size(), c.Strings.size());
        for (std::size_t i = 0; i < c.Strings.size(); ++i) {
            EXPECT_EQ(found.Strings[i].Ordinal, c.Strings[i].Ordinal) << i;
            EXPECT_EQ(found.Strings[i].Bytes, c.Strings[i].Bytes) << i;
            EXPECT_EQ(found.Strings[i].LoneSurrogate, c.Strings[i].LoneSurrogate) << i;
        }
        EXPECT_EQ(found.Mended, c.Mended);
    }
}

}  // namespace
}  // namespace Valdrome::Contracts
