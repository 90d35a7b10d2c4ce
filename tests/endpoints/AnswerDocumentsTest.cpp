/*
 * Checks the values behind the service's answers: times as text, the service information, the
 * build version and command results. Fixed tick counts are compared with exact text, while
 * information that carries the present time is checked by its shape and offset. The zone test runs
 * on a fixture that changes TZ for the whole process and restores it afterwards.
 */
#include "endpoints/AnswerDocuments.hpp"

#include <cstdlib>
#include <ctime>
#include <string_view>

#include <gtest/gtest.h>

#include "endpoints/BuildVersion.hpp"

namespace Valdrome::Routes {
namespace {

// "#" stands for a digit, "%" for "+" or "-"; every other character for itself.
bool HasShape(std::string_view text, std::string_view shape) {
    // Equal lengths keep shape[i] in range below and refuse extra text at the end.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = shape[i] == '#' ? c >= '0' && c <= '9' : shape[i] == '%' ? c == '+' || c == '-' : c == shape[i];
        if (!ok) return false;
    }
    return true;
}

// Three dotted numbers, "+" and a 40-digit lower-case hexadecimal commit.
bool IsStampedVersion(std::string_view text) {
    // The first plus divides the text. A second one would fall into the commit part and fail the
    // hexadecimal check.
    const auto plus = text.find('+');
    if (plus == std::string_view::npos || text.size() - plus - 1 != 40) return false;
    int dots = 0;
    for (const char c : text.substr(0, plus)) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    for (const char c : text.substr(plus + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return dots == 2;
}

TEST(AnswerDocuments, FormatsTimeWithSevenDigitsAndTheOffset) {
    // Each value is a count of 100-nanosecond ticks since year 1 and an offset in minutes. The
    // ticks are the local clock time: the same count gives 23:05:00 with 345 (+05:45) and with
    // -570 (-09:30). The last seven digits are the fraction, so a count ending in 0000010 must
    // keep its leading zeros. The last two rows are the two ends of the range.
    const struct {
        DateTimeOffset Value;
        const char* Expected;
    } cases[] = {
        {{639332694121234567, 60}, "2026-12-19T09:30:12.1234567+01:00"},
        {{639332694120000000, 0}, "2026-12-19T09:30:12.0000000+00:00"},
        {{639332694120000010, -300}, "2026-12-19T09:30:12.0000010-05:00"},
        {{638448447000000000, 345}, "2024-02-29T23:05:00.0000000+05:45"},
        {{638448447000000000, -570}, "2024-02-29T23:05:00.0000000-09:30"},
        {{0, 0}, "0001-01-01T00:00:00.0000000+00:00"},
        {{3155378975999999999, 840}, "9999-12-31T23:59:59.9999999+14:00"},
    };
    for (const auto& c : cases) {
        const std::string text = AnswerDocuments::FormatTime(c.Value);
        EXPECT_EQ(text, c.Expected);
        // Date and time take 19 characters, the fraction with its point 8 and the offset 6.
        EXPECT_EQ(text.size(), 33u) << text;
    }
}

// Sets the process's time zone for one test and puts the old one back.
class LocalZone : public ::testing::Test {
protected:
    void Use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    void SetUp() override {
        // Copied at once, because setenv may invalidate the pointer from getenv. An empty optional
        // records that TZ was not set, which TearDown restores with unsetenv rather than an empty
        // value.
        if (const char* old = std::getenv("TZ")) old_ = old;
    }
    void TearDown() override {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST_F(LocalZone, ServiceInformationCarriesTheLocalOffset) {
    // POSIX zone strings count hours west of Greenwich as positive, so the sign turns round:
    // "EST5" is -05:00. None of them has a daylight saving rule, so the suffix holds all year.
    const struct {
        const char* Zone;
        const char* Suffix;
    } cases[] = {{"UTC0", "+00:00"}, {"EST5", "-05:00"}, {"IST-5:30", "+05:30"}};
    for (const auto& c : cases) {
        Use(c.Zone);
        const auto information = AnswerDocuments::MakeServiceInformation();
        // Stops the test here, since the lines below dereference the value.
        ASSERT_TRUE(information.Time.has_value());
        EXPECT_TRUE(HasShape(*information.Time, "####-##-##T##:##:##.#######%##:##")) << *information.Time;
        EXPECT_TRUE(information.Time->ends_with(c.Suffix)) << c.Zone << ": " << *information.Time;
    }
}

TEST(AnswerDocuments, ServiceInformationNamesTheServiceAndItsBuild) {
    const auto first = AnswerDocuments::MakeServiceInformation();
    const auto second = AnswerDocuments::MakeServiceInformation();
    EXPECT_EQ(first.Name, "Valdrome");
    EXPECT_EQ(first.Version, BuildVersion::Informational());
    EXPECT_EQ(first.Version, second.Version);
}

TEST(BuildVersion, IsTheProjectVersionAndTheCommitOrUnknown) {
    const std::string& version = BuildVersion::Informational();
    if (VALDROME_TEST_FROM_CHECKOUT) {
        // The plus joined to the project version closes the prefix, so 1.2.3 does not match a
        // build of 1.2.30.
        EXPECT_TRUE(version.starts_with(VALDROME_TEST_PROJECT_VERSION "+")) << version;
        EXPECT_TRUE(IsStampedVersion(version)) << version;
    } else {
        EXPECT_EQ(version, "Unknown");
    }
}

TEST(AnswerDocuments, CommandResultDefaultsToSuccessWithoutMessage) {
    const auto result = AnswerDocuments::MakeCommandResult("FlushLogger");
    EXPECT_EQ(result.Command, "FlushLogger");
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.Message, std::nullopt);
    // A failure given without a message has none either; no text is made up for it.
    const auto failed = AnswerDocuments::MakeCommandResult("SaveDatabase", false);
    EXPECT_FALSE(failed.Success);
    EXPECT_EQ(failed.Message, std::nullopt);
}

}  // namespace
}  // namespace Valdrome::Routes
