// Request dates and download names are the client's and the disk's: whatever they hold, a date
// that reads writes back to itself, and the Content-Disposition value stays one header line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "endpoints/ContentDisposition.hpp"
#include "platform/text/HttpDate.hpp"

namespace {

constexpr int64_t Now = 1'797'811'200;  // 2026-12-21
constexpr int64_t FirstYear = -62'135'596'800, PastLastYear = 253'402'300'800;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Valdrome::Routes;
    using Valdrome::Platform::HttpDate;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto seconds = HttpDate::Parse(text, Now)) {
        if (*seconds < FirstYear || *seconds >= PastLastYear) std::abort();
        if (HttpDate::Parse(HttpDate::Format(*seconds), Now) != seconds) std::abort();
    }

    const std::string header = ContentDisposition::Attachment(text);
    for (const char c : header)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) std::abort();
    if (!header.starts_with("attachment; filename=")) std::abort();
    return 0;
}
