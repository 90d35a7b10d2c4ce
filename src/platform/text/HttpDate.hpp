#pragma once
// HTTP dates: written as IMF-fixdate, read in the three forms that HTTP/1.1 allows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Valdrome::Platform {

class HttpDate {
public:
    // "Sun, 06 Nov 1994 08:49:37 GMT" for the Unix time in seconds (years 1 to 9999).
    static std::string Format(int64_t unixSeconds);

    // IMF-fixdate, RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") or asctime ("Sun Nov  6 08:49:37 1994"),
    // as Unix seconds; nothing when the text is none of them or names no real date.
    // A two-digit year is read as the latest year with those digits that is at most 50 years
    // after the year of now (Unix seconds).
    static std::optional<int64_t> Parse(std::string_view text, int64_t now);
};

}  // namespace Valdrome::Platform
