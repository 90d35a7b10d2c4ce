// The date-and-time and time-span readers on any text. The first byte chooses the reader.
// A date that reads writes back to a text that reads to the same value; a time span that reads
// without a sign reads negated with a minus sign in front.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "contracts/ValueForms.hpp"

using namespace Valdrome;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        const auto value = ValueForms::ParseDateTimeOffset(text);
        if (!value) return 0;
        std::string written;
        ValueForms::AppendDateTimeOffset(written, *value);
        const auto again = ValueForms::ParseDateTimeOffset(written);
        if (!again || !(*again == *value)) std::abort();
        return 0;
    }
    const auto span = ValueForms::ParseTimeSpan(text);
    if (!span || text.empty() || text.front() < '0' || text.front() > '9') return 0;
    const auto negated = ValueForms::ParseTimeSpan("-" + std::string(text));
    if (!negated || negated->Ticks != -span->Ticks) std::abort();
    return 0;
}
