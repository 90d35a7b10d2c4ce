#pragma once
// The forwarded-headers stage: a trusted proxy (127.0.0.0/8 or ::1, IPv4-mapped compared as
// IPv4) may name the client and the scheme in X-Forwarded-For and X-Forwarded-Proto.
#include <optional>
#include <string_view>

#include "platform/http/HttpContext.hpp"

namespace Valdrome::Platform {

struct ForwardedEndpoint {
    IpAddress Address;
    uint16_t Port = 0;
};

// "a.b.c.d", "a.b.c.d:port", an IPv6 address, "[v6]" or "[v6]:port"; surrounding blanks allowed.
std::optional<ForwardedEndpoint> ParseForwardedFor(std::string_view entry);

// RFC 3986 scheme: a letter, then letters, digits, "+", "-" and ".".
bool IsValidScheme(std::string_view scheme);

// Uses the rightmost non-empty entry of each header when the connection's peer (ClientAddress
// as the connection gave it) is a trusted proxy; an entry of X-Forwarded-For that is not an
// address changes nothing at all, a scheme that is not valid leaves the scheme.
void ApplyForwardedHeaders(HttpContext& context);

}  // namespace Valdrome::Platform
