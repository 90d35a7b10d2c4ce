#pragma once
// The one listen address of the service and the sockets it stands for.
#include <cstdint>
#include <string>
#include <vector>

namespace Valdrome::Platform {

// "http://" + ("localhost" or "*") + ":" + port.
std::string BuildListenUrl(bool localhostOnly, uint16_t port);

struct ListenEndpoint {
    std::string Address;   // numeric: "127.0.0.1", "::1", "::", "0.0.0.0"
    uint16_t Port = 0;
    bool DualStack = false;  // "::" with IPV6_V6ONLY off
    bool Optional = false;   // may be skipped when the machine lacks that address family
};

// "http://localhost:P": 127.0.0.1 and ::1 (the second optional); "http://*:P": one dual-stack
// [::] socket (0.0.0.0 when there is no IPv6); "http://ADDRESS:P" or "http://[V6]:P": that
// address. Throws std::invalid_argument for anything else.
std::vector<ListenEndpoint> ResolveListenUrl(const std::string& url);

}  // namespace Valdrome::Platform
