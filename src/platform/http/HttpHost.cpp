#include "platform/http/HttpHost.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>

#include "logging/ThreadExtension.hpp"
#include "platform/http/Connection.hpp"
#include "platform/http/ForwardedHeaders.hpp"
#include "platform/http/ListenAddress.hpp"

namespace Valdrome::Platform {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string DisplayAddress(const std::string& address, uint16_t port) {
    bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// A listening socket for the endpoint; -1 with errno set when it cannot be had.
int OpenListener(const ListenEndpoint& endpoint, uint16_t& boundPort) {
    bool v6 = endpoint.Address.find(':') != std::string::npos;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1, zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int r;
    if (v6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, endpoint.DualStack ? &zero : &one, sizeof one);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(endpoint.Port);
        ::inet_pton(AF_INET6, endpoint.Address.c_str(), &address.sin6_addr);
        r = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(endpoint.Port);
        ::inet_pton(AF_INET, endpoint.Address.c_str(), &address.sin_addr);
        r = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (r != 0 || ::listen(fd, SOMAXCONN) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    boundPort = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                         : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

bool NoAddressFamily(int error) { return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT; }

void StartConnection(HttpHost::Impl& host, tcp::socket socket) {
    host.OpenConnections.fetch_add(1);
    auto id = host.NextConnectionId.fetch_add(1);
    auto connection = std::make_shared<Connection>(host, std::move(socket), id);
    // Start runs on the connection's strand, so that nothing else touches it meanwhile.
    asio::dispatch(connection->Executor(), [connection] { connection->Start(); });
}

// How many waiting connections one turn of the accept loop takes at most.
constexpr int AcceptBurst = 256;

void Accept(HttpHost::Impl& host, Listener& listener) {
    // Each new connection gets a strand of its own on the shared io_context.
    listener.Acceptor.async_accept(asio::make_strand(*host.Io), [&host, &listener](const boost::system::error_code& error,
                                                                                 auto socket) {
        if (host.Stopping || error == asio::error::operation_aborted) return;
        if (!error) {
            StartConnection(host, tcp::socket(std::move(socket)));
            // The connections already waiting are taken now: a turn of the loop waits behind the
            // work of every open connection, so one accept a turn would leave a burst waiting long.
            for (int i = 1; i < AcceptBurst && !host.Stopping; ++i) {
                boost::system::error_code more;
                auto next = listener.Acceptor.accept(asio::make_strand(*host.Io), more);
                if (more) break;  // none waiting; an error comes again to the wait below
                StartConnection(host, tcp::socket(std::move(next)));
            }
            Accept(host, listener);
            return;
        }
        int code = error.value();
        if (code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM) {
            // Out of descriptors or memory: wait a moment instead of spinning on the same error.
            listener.Backoff.expires_after(std::chrono::milliseconds(50));
            listener.Backoff.async_wait([&host, &listener](const boost::system::error_code& waitError) {
                if (!waitError) Accept(host, listener);
            });
            return;
        }
        Accept(host, listener);
    });
}

size_t WorkerCount(const ServerLimits& limits) { return limits.Threads ? limits.Threads : UsableCpuCount(); }

// A host that listens with no descriptor left could never take a connection.
void RequireSpareDescriptor(int listenFd) {
    int spare = ::fcntl(listenFd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) throw std::system_error(errno, std::generic_category(), "No descriptor left for a connection");
    ::close(spare);
}

// Starts the pool; when a thread cannot be made, those already running are stopped and joined
// before the error leaves.
void StartWorkers(HttpHost::Impl& impl, size_t count) {
    try {
        impl.Threads.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            impl.Threads.emplace_back([&io = *impl.Io] {
                Utilities::ThreadExtension::MarkAsWorker();
                for (;;) {
                    try {
                        io.run();
                        return;
                    } catch (const std::exception& error) {
                        std::fprintf(stderr, "fail: Valdrome.Platform.HttpHost[2]\n      %s\n", error.what());
                    }
                }
            });
        }
    } catch (...) {
        impl.Io->stop();
        for (auto& thread : impl.Threads) thread.join();
        impl.Threads.clear();
        throw;
    }
}

}  // namespace

void BlockStopSignals() {
    sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HttpHost::Impl::Impl(HttpHost& owner) : Owner(owner) {
    // sendfile(2) has no MSG_NOSIGNAL: a peer that hangs up mid-answer must fail that write
    // with EPIPE, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

HttpHost::Impl::~Impl() {
    for (int fd : ListenFds) ::close(fd);
}

void HttpHost::Impl::AskStop() {
    std::lock_guard lock(StopLock);
    StopWanted = true;
    StopAsked.notify_all();
}

void HttpHost::Impl::Register(Connection* connection) {
    std::lock_guard lock(ConnectionsLock);
    Connections.insert(connection);
}

void HttpHost::Impl::Forget(Connection* connection) {
    std::lock_guard lock(ConnectionsLock);
    Connections.erase(connection);
}

void HttpHost::Impl::ConnectionClosed() {
    if (OpenConnections.fetch_sub(1) == 1 && Stopping) {
        std::lock_guard lock(DrainLock);
        Drained.notify_all();
    }
}

HttpHost::HttpHost(ServerLimits limits) : limits_(limits), impl_(std::make_unique<Impl>(*this)) {}

HttpHost::~HttpHost() = default;

void HttpHost::Stop() { impl_->AskStop(); }

std::vector<uint16_t> HttpHost::BoundPorts() const { return impl_->Ports; }

void HttpHost::RunStage(size_t index, HttpContext& context, const RouteMatch& match) {
    if (index < middleware_.size()) {
        struct Step {
            HttpHost* Host;
            size_t Next;
            const RouteMatch* Match;
        } step{this, index + 1, &match};
        const Step* at = &step;  // one pointer keeps the callable free of allocations
        middleware_[index]->InvokeAsync(context, [at](HttpContext& c) { at->Host->RunStage(at->Next, c, *at->Match); });
        return;
    }
    switch (match.Outcome) {
        case RouteMatch::Kind::Endpoint:
            if (auto result = (*match.Target)(context)) result->Execute(context);
            else throw std::logic_error("the endpoint gave no result");
            return;
        case RouteMatch::Kind::MethodNotAllowed:
            context.Status = 405;
            context.SetHeader("Allow", match.Allow);
            return;
        case RouteMatch::Kind::NotFound:
            context.Status = 404;
            return;
    }
}

void HttpHost::RunPipeline(HttpContext& context, const RouteMatch& match) {
    ApplyForwardedHeaders(context);
    context.RouteValue = match.RouteValue;
    RunStage(0, context, match);
}

void HttpHost::Start(const std::string& url, std::vector<std::string>& shown) {
    auto& impl = *impl_;
    middleware_.clear();
    for (auto& factory : factories_) middleware_.push_back(factory());
    RaiseFileLimit();

    auto endpoints = ResolveListenUrl(url);
    for (const auto& endpoint : endpoints) {
        uint16_t port = 0;
        int fd = OpenListener(endpoint, port);
        if (fd < 0 && endpoint.DualStack && NoAddressFamily(errno)) {
            fd = OpenListener({"0.0.0.0", endpoint.Port, false, false}, port);  // a machine without IPv6
            if (fd >= 0) shown.push_back(DisplayAddress("0.0.0.0", port));
        } else if (fd >= 0) {
            shown.push_back(DisplayAddress(endpoint.Address, port));
        }
        if (fd < 0) {
            int error = errno;
            if (endpoint.Optional && NoAddressFamily(error)) continue;
            throw std::system_error(error, std::generic_category(),
                                    "Failed to bind to address " + DisplayAddress(endpoint.Address, endpoint.Port));
        }
        impl.ListenFds.push_back(fd);
        impl.Ports.push_back(port);
    }

    // One io_context, run by a pool of one thread per usable CPU; one acceptor per socket.
    impl.Io.emplace(static_cast<int>(WorkerCount(limits_)));
    for (int fd : impl.ListenFds) {
        int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) throw std::system_error(errno, std::generic_category(), "Cannot take over a listening socket");
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        auto protocol = local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4();
        impl.Listeners.push_back(std::make_unique<Listener>(asio::make_strand(*impl.Io), protocol, copy));
        impl.Listeners.back()->Acceptor.non_blocking(true);  // the burst's accepts must not wait
    }
}

void HttpHost::Run(const std::string& url) {
    auto& impl = *impl_;
    BlockStopSignals();
    std::vector<std::string> shown;
    // Everything that can fail is made before the pool runs, so that a failure leaves no thread
    // behind and ends the start-up with its report.
    std::optional<asio::signal_set> signals;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    try {
        Start(url, shown);
        signals.emplace(*impl.Io, SIGINT, SIGTERM);
        if (!impl.ListenFds.empty()) RequireSpareDescriptor(impl.ListenFds.front());
        for (auto& listener : impl.Listeners) asio::dispatch(listener->Acceptor.get_executor(), [&impl, &l = *listener] {
            Accept(impl, l);
        });
        guard.emplace(impl.Io->get_executor());
        StartWorkers(impl, WorkerCount(limits_));
    } catch (const std::exception& error) {
        std::printf("crit: Valdrome.Platform.HttpHost[3]\n      Unable to start the host: %s\n", error.what());
        std::fflush(stdout);
        throw;
    }

    for (const auto& address : shown) std::printf("info: Now listening on: %s\n", address.c_str());
    std::printf("info: Application started. Press Ctrl+C to shut down.\n");
    std::fflush(stdout);
    serving_ = true;

    // The pool keeps the stop signals blocked; this thread takes them for the signal set, from
    // the moment the set's handler is in place until the stop, and blocks them again after it,
    // so that a second signal cannot cut the shutdown short.
    signals->async_wait([&impl](const boost::system::error_code& error, int) {
        if (!error) impl.AskStop();
    });
    sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    {
        std::unique_lock lock(impl.StopLock);
        impl.StopAsked.wait(lock, [&] { return impl.StopWanted; });
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::printf("info: Application is shutting down...\n");
    std::fflush(stdout);
    impl.Stopping = true;
    for (auto& listener : impl.Listeners) {
        asio::post(listener->Acceptor.get_executor(), [&listener = *listener] {
            boost::system::error_code ignored;
            listener.Acceptor.close(ignored);
            listener.Backoff.cancel();
        });
    }
    // Each connection is told on its own strand; one that is already going away is skipped. The
    // references are dropped outside the lock, as a connection's end takes it.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(impl.ConnectionsLock);
        for (auto* connection : impl.Connections)
            if (auto alive = connection->weak_from_this().lock()) open.push_back(std::move(alive));
    }
    for (auto& connection : open) asio::post(connection->Executor(), [connection] { connection->CloseIfIdle(); });
    open.clear();
    {
        std::unique_lock lock(impl.DrainLock);
        impl.Drained.wait_for(lock, limits_.ShutdownTimeout, [&] { return impl.OpenConnections.load() == 0; });
    }
    guard.reset();
    impl.Io->stop();
    for (auto& thread : impl.Threads) thread.join();
    impl.Threads.clear();
    signals.reset();
    impl.Listeners.clear();
    impl.Io.reset();  // destroys the handlers left, and with them the connections they hold
    serving_ = false;
}

}  // namespace Valdrome::Platform
