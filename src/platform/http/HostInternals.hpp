#pragma once
// What the host and its connections share: the event loops (one per worker thread), the
// listening sockets on the first loop, the blocking pool, and the stop.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/signal_set.hpp>

#include "platform/http/BlockingPool.hpp"
#include "platform/http/EventLoop.hpp"
#include "platform/http/HttpHost.hpp"
#include "platform/http/Listener.hpp"

namespace Valdrome::Platform {

struct HttpHost::Impl {
    explicit Impl(HttpHost& owner);

    // A new socket from a listener: made into a connection on the next loop in turn.
    void HandOff(AcceptedSocket accepted);
    // Called by a connection when it opens and when it closes.
    void ConnectionOpened() { OpenConnections.fetch_add(1, std::memory_order_relaxed); }
    void ConnectionClosed();
    // Safe from any thread, also before Run.
    void AskStop();

    HttpHost& Owner;
    std::vector<std::unique_ptr<EventLoop>> Loops;
    std::vector<std::unique_ptr<Listener>> Listeners;  // on the first loop
    std::unique_ptr<BlockingPool> Pool;
    std::vector<uint16_t> Ports;
    std::vector<std::string> Shown;  // the addresses as the notices show them
    std::atomic<bool> Stopping{false};
    std::atomic<size_t> OpenConnections{0};
    std::atomic<uint64_t> NextConnectionId{1};
    size_t NextLoop = 0;  // on the first loop only
    std::mutex DrainLock;
    std::condition_variable Drained;
    // On the first loop; the main thread takes the signals for it while it waits for the stop.
    std::optional<boost::asio::signal_set> Signals;
    // Set by Stop() or a stop signal; Serve waits for it.
    std::mutex StopLock;
    std::condition_variable StopAsked;
    bool StopWanted = false;
};

}  // namespace Valdrome::Platform
