#include "platform/http/Listener.hpp"

#include <fcntl.h>

#include <cerrno>

#include <boost/asio/ip/v6_only.hpp>

namespace Valdrome::Platform {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// How many waiting connections one turn takes at most, so that the loop's own connections get
// their turn during a storm of new ones.
constexpr int AcceptBurst = 256;

}  // namespace

Listener::Listener(asio::io_context& io, const ListenEndpoint& endpoint, boost::system::error_code& error)
    : acceptor_(io), backoff_(io) {
    const auto address = asio::ip::make_address(endpoint.Address, error);
    if (error) return;
    const tcp::endpoint where(address, endpoint.Port);
    acceptor_.open(where.protocol(), error);
    if (error) return;
    // Asio opens without close-on-exec.
    ::fcntl(acceptor_.native_handle(), F_SETFD, FD_CLOEXEC);
    // No SO_REUSEPORT: a second process on the same port must fail to bind, not share it.
    acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error && address.is_v6()) acceptor_.set_option(asio::ip::v6_only(!endpoint.DualStack), error);
    if (!error) acceptor_.bind(where, error);
    if (!error) acceptor_.listen(SOMAXCONN, error);
    if (!error) port_ = acceptor_.local_endpoint(error).port();
    if (error) {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        return;
    }
    fd_ = acceptor_.native_handle();
}

void Listener::Start(Handoff hand) {
    hand_ = std::move(hand);
    Wait();
}

void Listener::Wait() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& error) { OnReadable(error); });
}

void Listener::OnReadable(const boost::system::error_code& error) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    for (int i = 0; i < AcceptBurst; ++i) {
        AcceptedSocket accepted;
        socklen_t length = sizeof accepted.Peer;
        const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&accepted.Peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            accepted.Socket = UniqueFd(fd);
            hand_(std::move(accepted));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EINVAL) return;  // no longer listening: the stop has begun
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors or memory: wait a moment instead of spinning on the same error.
            backoff_.expires_after(std::chrono::milliseconds(50));
            backoff_.async_wait([this](const boost::system::error_code& waitError) {
                if (!waitError) Wait();
            });
            return;
        }
        break;  // EAGAIN: none waiting; any other error comes again to the wait
    }
    Wait();
}

void Listener::Refuse() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Listener::Close() {
    boost::system::error_code ignored;
    backoff_.cancel();
    acceptor_.close(ignored);
}

}  // namespace Valdrome::Platform
