#pragma once
// What the host and its connections share: the workers, each with its own io_context, its
// acceptors and its connections (touched only on that worker's thread).
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/http/HttpHost.hpp"

namespace Valdrome::Platform {

class Connection;

struct Worker {
    boost::asio::io_context Io{1};
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> Acceptors;
    std::unique_ptr<boost::asio::steady_timer> Backoff;
    std::unordered_set<Connection*> Connections;
    std::thread Thread;
};

struct HttpHost::Impl {
    explicit Impl(HttpHost& owner);
    ~Impl();

    // Called by a connection when it closes.
    void ConnectionClosed();

    HttpHost& Owner;
    std::vector<std::unique_ptr<Worker>> Workers;
    std::atomic<bool> Stopping{false};
    std::atomic<size_t> OpenConnections{0};
    std::atomic<uint64_t> NextConnectionId{1};
    std::mutex DrainLock;
    std::condition_variable Drained;
    std::vector<int> ListenFds;
    std::vector<uint16_t> Ports;
    int StopEvent = -1;  // eventfd written by Stop()
};

}  // namespace Valdrome::Platform
