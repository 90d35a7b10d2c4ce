// The forwarded-headers stage on any header lines ("Name: value", one per line), from a peer
// chosen by the first byte. An untrusted peer changes nothing; from a trusted one the client
// becomes the rightmost X-Forwarded-For entry or, when that entry is no address, nothing
// changes at all; a scheme that is set is a valid scheme. A parsed entry reads again from the
// text form of its address.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http/ForwardedHeaders.hpp"

using namespace Valdrome::Platform;

namespace {

const char* const Peers[] = {"127.0.0.1", "127.200.0.9", "::1", "::ffff:127.0.0.1", "10.0.0.2", "2001:db8::5"};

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

    const auto forwardedFor = context.Header("X-Forwarded-For");
    if (trusted && forwardedFor) {
        const auto comma = forwardedFor->rfind(',');
        const auto entry = ParseForwardedFor(comma == std::string::npos ? *forwardedFor : forwardedFor->substr(comma + 1));
        if (!entry && !unchanged) std::abort();
        if (entry && !(context.ClientAddress == entry->Address)) std::abort();
        if (entry) {
            const auto again = ParseForwardedFor(entry->Address.ToString());
            if (!again || !(again->Address == entry->Address) || again->Port != 0) std::abort();
        }
    }
    return 0;
}
