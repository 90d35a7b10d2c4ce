// Address-list entries from any text: one entry per line, and lines that begin with "?" are
// client addresses to try. A list either builds or is refused with an invalid-argument error;
// a list that builds answers every address as its matchers asked one by one would.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "access/AuthAndLogMiddleware.hpp"

using namespace Valdrome;
using Valdrome::Platform::IpAddress;

namespace {

bool AskEach(const Middlewares::IpMatchers::IpMatcherList& list, const IpAddress& address) {
    for (const auto& matcher : list)
        if (matcher->IsMatch(address)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Text> entries;
    std::vector<IpAddress> probes;
    for (size_t begin = 0; begin <= text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(begin, end - begin);
        if (!line.empty() && line.front() == '?') {
            if (auto address = IpAddress::Parse(line.substr(1))) probes.push_back(*address);
        } else {
            entries.emplace_back(std::string(line));
        }
        begin = end + 1;
    }
    // The raw bytes also serve as addresses, so that the edges of the networks get tried.
    if (size >= 4) {
        uint32_t v4 = 0;
        std::memcpy(&v4, data + size - 4, 4);
        probes.push_back(IpAddress::FromV4(v4));
    }
    if (size >= 16) {
        std::array<uint8_t, 16> v6{};
        std::memcpy(v6.data(), data + size - 16, 16);
        probes.push_back(IpAddress::FromV6(v6));
    }
    try {
        const auto list = Middlewares::AuthAndLogMiddleware::InitializeIpList(entries);
        if (list.size() != entries.size()) std::abort();
        for (const auto& probe : probes)
            if (list.AnyMatch(probe) != AskEach(list, probe)) std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
