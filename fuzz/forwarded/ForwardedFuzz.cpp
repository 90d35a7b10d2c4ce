// The forwarded-headers stage on any header lines ("Name: value", one per line), from a peer
// chosen by the first byte. An untrusted peer changes nothing; from a trusted one the client
// becomes the rightmost non-empty X-Forwarded-For entry or, when that entry is no address,
// nothing changes at all; without such an entry the client stays; the scheme becomes the
// rightmost non-empty X-Forwarded-Proto entry when that is a valid scheme and nothing stopped
// it. A parsed entry reads again from the text form of its address.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/ForwardedHeaders.hpp"

using namespace Valdrome::Platform;

namespace {

const char* const Peers[] = {"127.0.0.1", "127.200.0.9", "::1", "::ffff:127.0.0.1", "10.0.0.2", "2001:db8::5"};

// The last element of the comma-separated list that holds more than blanks and tabs.
std::optional<std::string> LastEntry(const std::optional<std::string>& list) {
    if (!list) return std::nullopt;
    std::optional<std::string> last;
    size_t begin = 0;
    for (;;) {
        const size_t comma = list->find(',', begin);
        const std::string element = list->substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        const size_t first = element.find_first_not_of(" \t");
        if (first != std::string::npos) last = element.substr(first, element.find_last_not_of(" \t") - first + 1);
        if (comma == std::string::npos) return last;
        begin = comma + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    HttpContext context;
    if (data[0] % 7 < 6) context.ClientAddress = IpAddress::Parse(Peers[data[0] % 7]);
    const bool trusted = data[0] % 7 < 4;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(begin, end - begin);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos)
            context.Headers.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
        begin = end + 1;
    }

    const auto before = context.ClientAddress;
    const std::string schemeBefore = context.Scheme;
    ApplyForwardedHeaders(context);
    const bool unchanged = context.ClientAddress == before && context.Scheme == schemeBefore;
    if (!trusted && !unchanged) std::abort();
    if (context.Scheme != schemeBefore && !IsValidScheme(context.Scheme)) std::abort();

    if (!trusted) return 0;
    const auto forwardedFor = LastEntry(context.Header("X-Forwarded-For"));
    const auto entry = forwardedFor ? ParseForwardedFor(*forwardedFor) : std::nullopt;
    if (forwardedFor && !entry && !unchanged) std::abort();
    if (!forwardedFor && !(context.ClientAddress == before)) std::abort();
    if (entry) {
        if (!(context.ClientAddress == entry->Address)) std::abort();
        const auto again = ParseForwardedFor(entry->Address.ToString());
        if (!again || !(again->Address == entry->Address) || again->Port != 0) std::abort();
    }
    const auto scheme = LastEntry(context.Header("X-Forwarded-Proto"));
    const bool schemeApplies = scheme && IsValidScheme(*scheme) && (!forwardedFor || entry);
    if (context.Scheme != (schemeApplies ? *scheme : schemeBefore)) std::abort();
    return 0;
}
