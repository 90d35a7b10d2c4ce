/*
 * Checks how the two date conditions of a request lead to a verdict: send, not modified or
 * precondition failed. The file's time and the present time are both passed to Judge as constants,
 * so no result depends on the clock.
 */
#include "endpoints/ConditionalRequest.hpp"

#include <gtest/gtest.h>

#include "platform/text/HttpDate.hpp"

namespace Valdrome::Routes {
namespace {

// This is Tuesday, 14 November 2023, 22:13:20 GMT, which the RFC 850 and asctime rows spell out as
// text; change them together.
constexpr int64_t FileTime = 1'700'000'000;
// The gap leaves room for dates later than the file but not in the future: FileTime + 10 gives
// NotModified, while Now + 1 is disregarded and gives Send.
constexpr int64_t Now = FileTime + 1'000;

std::string At(int64_t seconds) { return Platform::HttpDate::Format(seconds); }

TEST(ConditionalRequest, JudgesTheDatePreconditions) {
    using V = ConditionalVerdict;
    const std::optional<std::string> none;
    // With both conditions present, If-Unmodified-Since decides whenever it is readable: it fails
    // or it sends, even where the other alone would give NotModified. An unreadable one counts as
    // absent.
    const struct {
        const char* Case;
        std::optional<std::string> IfModifiedSince;
        std::optional<std::string> IfUnmodifiedSince;
        V Expected;
    } cases[] = {
        {"no conditions", none, none, V::Send},
        {"modified since: same time", At(FileTime), none, V::NotModified},
        {"modified since: later than the file", At(FileTime + 10), none, V::NotModified},
        {"modified since: earlier than the file", At(FileTime - 1), none, V::Send},
        {"modified since: now exactly", At(Now), none, V::NotModified},
        {"modified since: in the future", At(Now + 1), none, V::Send},
        {"modified since: unreadable", std::string("yesterday"), none, V::Send},
        {"modified since: empty", std::string(), none, V::Send},
        {"modified since: RFC 850 form", std::string("Tuesday, 14-Nov-23 22:13:20 GMT"), none, V::NotModified},
        {"modified since: asctime form", std::string("Tue Nov 14 22:13:20 2023"), none, V::NotModified},
        {"unmodified since: same time", none, At(FileTime), V::Send},
        {"unmodified since: later", none, At(FileTime + 5), V::Send},
        {"unmodified since: earlier", none, At(FileTime - 1), V::PreconditionFailed},
        {"unmodified since: in the future", none, At(Now + 1), V::Send},
        {"unmodified since: unreadable", none, std::string("soon"), V::Send},
        {"both: precondition failed wins over not modified", At(FileTime), At(FileTime - 1), V::PreconditionFailed},
        {"both: precondition failed wins over send", At(FileTime - 1), At(FileTime - 1), V::PreconditionFailed},
        {"both: send wins over not modified", At(FileTime), At(FileTime), V::Send},
        {"both: unreadable unmodified leaves not modified", At(FileTime), std::string("x"), V::NotModified},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConditionalRequest::Judge(c.IfModifiedSince, c.IfUnmodifiedSince, FileTime, Now), c.Expected)
            << c.Case;
}

}  // namespace
}  // namespace Valdrome::Routes
