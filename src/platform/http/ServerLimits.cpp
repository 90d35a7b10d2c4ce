/*
 * Starts from the defaults, overwrites each limit whose environment variable holds a usable
 * number, and counts the CPUs that the process may run on.
 */
#include "platform/http/ServerLimits.hpp"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace Valdrome::Platform {
namespace {

template <class T>
void ReadNumber(const char* name, T& target) {
    const char* text = std::getenv(name);
    if (!text) return;
    std::string_view value(text);
    long long number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text must be a number that is not negative. "30s" stops before the "s", so end
    // falls short and the default stays; a number too large for long long also changes nothing.
    if (ec == std::errc() && end == value.data() + value.size() && number >= 0) target = T(number);
}

}  // namespace

ServerLimits ServerLimits::FromEnvironment() {
    ServerLimits limits;
    ReadNumber("VALDROME_HEADERS_TIMEOUT_MS", limits.HeadersTimeout);
    ReadNumber("VALDROME_KEEPALIVE_TIMEOUT_MS", limits.KeepAliveTimeout);
    ReadNumber("VALDROME_SHUTDOWN_TIMEOUT_MS", limits.ShutdownTimeout);
    ReadNumber("VALDROME_MIN_RATE_GRACE_MS", limits.MinRateGrace);
    ReadNumber("VALDROME_MIN_RESPONSE_RATE", limits.MinResponseRate);
    ReadNumber("VALDROME_THREADS", limits.Threads);
    return limits;
}

size_t UsableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // This fails when the kernel's mask is larger than cpu_set_t, for one.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<size_t>(count) : 1;
}

}  // namespace Valdrome::Platform
