#pragma once
// One listening socket on one event loop: it accepts new connections in bursts and hands each
// socket on; the connection is then made on the loop that is to run it.
#include <sys/socket.h>

#include <cstdint>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/http/HttpContext.hpp"
#include "platform/http/ListenAddress.hpp"

namespace Valdrome::Platform {

struct AcceptedSocket {
    UniqueFd Socket;  // non-blocking
    sockaddr_storage Peer{};
};

class Listener {
public:
    using Handoff = std::function<void(AcceptedSocket)>;

    // Opens, binds and listens; on failure error is set and nothing stays open.
    Listener(boost::asio::io_context& io, const ListenEndpoint& endpoint, boost::system::error_code& error);
    uint16_t Port() const { return port_; }

    // Accepts from now on, giving each new socket to hand on the loop's thread. Call before the
    // loop runs or on its thread.
    void Start(Handoff hand);
    // From any thread: new connections are refused from now on, at once.
    void Refuse();
    // On the loop's thread: closes the socket.
    void Close();

private:
    void Wait();
    void OnReadable(const boost::system::error_code& error);

    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer backoff_;
    int fd_ = -1;  // the acceptor's socket, for Refuse on another thread
    uint16_t port_ = 0;
    Handoff hand_;
};

}  // namespace Valdrome::Platform
