#pragma once
// The host's limits and timeouts. The timeouts can be shortened (tests) or lengthened through
// environment variables, each a whole number of milliseconds:
//   VALDROME_HEADERS_TIMEOUT_MS     request headers must arrive within (30000)
//   VALDROME_KEEPALIVE_TIMEOUT_MS   an idle keep-alive connection is closed after (130000)
//   VALDROME_SHUTDOWN_TIMEOUT_MS    running requests may finish within, after a stop (30000)
//   VALDROME_MIN_RATE_GRACE_MS      before the minimum answer rate applies (5000)
//   VALDROME_MIN_RESPONSE_RATE      bytes per second that a reader must take (240; 0: off)
//   VALDROME_THREADS                worker threads, one event loop each (default: the CPUs this
//                                   process may use, fewer under a tight descriptor limit)
#include <chrono>
#include <cstddef>

#include "platform/http/RequestParser.hpp"

namespace Valdrome::Platform {

struct ServerLimits {
    ParserLimits Parser;
    std::chrono::milliseconds HeadersTimeout{30'000};
    std::chrono::milliseconds KeepAliveTimeout{130'000};
    std::chrono::milliseconds ShutdownTimeout{30'000};
    std::chrono::milliseconds MinRateGrace{5'000};
    double MinResponseRate = 240;  // bytes per second
    size_t Threads = 0;            // 0: one per usable CPU

    // The defaults with what the environment variables above say.
    static ServerLimits FromEnvironment();
};

// The number of CPUs in this process's affinity mask (at least 1).
size_t UsableCpuCount();

}  // namespace Valdrome::Platform
