#pragma once
// What the host and its connections share: one io_context run by the pool, the listeners on
// it and the open connections, each connection on a strand of its own.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "platform/http/HttpHost.hpp"

namespace Valdrome::Platform {

class Connection;

// One listening socket; its accept loop and back-off timer share a strand.
struct Listener {
    Listener(boost::asio::any_io_executor strand, const boost::asio::ip::tcp& protocol, int fd)
        : Acceptor(strand, protocol, fd), Backoff(strand) {}
    boost::asio::ip::tcp::acceptor Acceptor;
    boost::asio::steady_timer Backoff;
};

struct HttpHost::Impl {
    explicit Impl(HttpHost& owner);
    ~Impl();

    // Called by a connection when it closes.
    void ConnectionClosed();
    // The connections still open, for the shutdown to reach; safe from any thread.
    void Register(Connection* connection);
    void Forget(Connection* connection);

    HttpHost& Owner;
    std::optional<boost::asio::io_context> Io;
    std::vector<std::unique_ptr<Listener>> Listeners;
    std::vector<std::thread> Threads;
    std::mutex ConnectionsLock;
    std::unordered_set<Connection*> Connections;
    std::atomic<bool> Stopping{false};
    std::atomic<size_t> OpenConnections{0};
    std::atomic<uint64_t> NextConnectionId{1};
    std::mutex DrainLock;
    std::condition_variable Drained;
    std::vector<int> ListenFds;
    std::vector<uint16_t> Ports;
    // Set by Stop() or a stop signal; Run waits for it.
    std::mutex StopLock;
    std::condition_variable StopAsked;
    bool StopWanted = false;
    void AskStop();
};

}  // namespace Valdrome::Platform
