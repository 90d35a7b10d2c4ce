#pragma once
// The text of a client address in log lines, as IpAddress::ToString writes it. IPv4 (nearly
// every client) is written by hand: inet_ntop formats it with sprintf, twice per download.
#include <string>

#include "platform/net/IpAddress.hpp"

namespace Valdrome::Platform {

inline void AppendClientAddressText(std::string& out, const IpAddress& address) {
    if (!address.IsV4()) {
        out += address.ToString();
        return;
    }
    char text[15];
    std::size_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned value = address.Bytes()[i];
        if (i > 0) text[length++] = '.';
        if (value >= 100) text[length++] = static_cast<char>('0' + value / 100);
        if (value >= 10) text[length++] = static_cast<char>('0' + value / 10 % 10);
        text[length++] = static_cast<char>('0' + value % 10);
    }
    out.append(text, length);
}

inline std::string ClientAddressText(const IpAddress& address) {
    std::string text;
    AppendClientAddressText(text, address);
    return text;
}

}  // namespace Valdrome::Platform
