#include "platform/http/HttpHost.hpp"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>

#include <boost/asio/post.hpp>

#include "platform/http/Connection.hpp"
#include "platform/http/ForwardedHeaders.hpp"
#include "platform/http/HostInternals.hpp"
#include "platform/http/ListenAddress.hpp"

namespace Valdrome::Platform {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Threads for blocking work: enough that a save, a flush and a status answer do not wait for
// one another.
constexpr size_t BlockingThreads = 4;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// One loop per usable CPU; but each loop keeps three descriptors (its epoll, event and timer
// descriptors) and should have room for connections besides, so a tight descriptor limit
// gives fewer loops.
size_t DefaultLoopCount() {
    constexpr rlim_t DescriptorsPerLoop = 16;
    rlimit limit{};
    size_t loops = UsableCpuCount();
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        loops = std::min<size_t>(loops, std::max<rlim_t>(1, limit.rlim_cur / DescriptorsPerLoop));
    return loops;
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

// A host that listens with no descriptor left could never take a connection.
void RequireSpareDescriptor() {
    const int spare = ::eventfd(0, EFD_CLOEXEC);
    if (spare < 0) throw std::system_error(errno, std::generic_category(), "No descriptor left for a connection");
    ::close(spare);
}

bool NoAddressFamily(const boost::system::error_code& error) {
    const int code = error.value();
    return code == EAFNOSUPPORT || code == EADDRNOTAVAIL || code == EPROTONOSUPPORT;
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

void HttpHost::Impl::AskStop() {
    std::lock_guard lock(StopLock);
    StopWanted = true;
    StopAsked.notify_all();
}

void HttpHost::Impl::HandOff(AcceptedSocket accepted) {
    auto& loop = *Loops[NextLoop];
    NextLoop = (NextLoop + 1) % Loops.size();
    // The socket is made on its own loop, so that only that loop ever touches its reactor.
    asio::post(loop.Io(), [this, &loop, accepted = std::move(accepted)]() mutable {
        if (Stopping) return;  // the descriptor closes with it
        tcp::socket socket(loop.Io());
        boost::system::error_code error;
        const auto protocol = accepted.Peer.ss_family == AF_INET6 ? tcp::v6() : tcp::v4();
        socket.assign(protocol, accepted.Socket.Get(), error);
        if (error) return;
        accepted.Socket.Release();
        const auto id = NextConnectionId.fetch_add(1, std::memory_order_relaxed);
        std::make_shared<Connection>(*this, loop, std::move(socket), accepted.Peer, id)->Start();
    });
}

void HttpHost::Impl::ConnectionClosed() {
    if (OpenConnections.fetch_sub(1, std::memory_order_acq_rel) == 1 && Stopping) {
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

void HttpHost::Run(const std::string& url) {
    BlockStopSignals();
    try {
        Start(url);
    } catch (const std::exception& error) {
        std::printf("crit: Valdrome.Platform.HttpHost[3]\n      Unable to start the host: %s\n", error.what());
        std::fflush(stdout);
        EndThreads();
        throw;
    }
    Serve();
    Drain();
}

void HttpHost::Start(const std::string& url) {
    auto& impl = *impl_;
    middleware_.clear();
    for (auto& factory : factories_) middleware_.push_back(factory());
    RaiseFileLimit();

    // One loop per worker thread; the listening sockets live on the first.
    const size_t threads = limits_.Threads ? limits_.Threads : DefaultLoopCount();
    for (size_t i = 0; i < threads; ++i) impl.Loops.push_back(std::make_unique<EventLoop>());
    auto& first = impl.Loops.front()->Io();
    for (const auto& endpoint : ResolveListenUrl(url)) {
        boost::system::error_code error;
        auto listener = std::make_unique<Listener>(first, endpoint, error);
        std::string shown = endpoint.Address;
        if (error && endpoint.DualStack && NoAddressFamily(error)) {
            shown = "0.0.0.0";  // a machine without IPv6
            listener = std::make_unique<Listener>(first, ListenEndpoint{shown, endpoint.Port, false, false}, error);
        }
        if (error) {
            if (endpoint.Optional && NoAddressFamily(error)) continue;
            throw std::system_error(error.value(), std::generic_category(),
                                    "Failed to bind to address " + DisplayAddress(endpoint.Address, endpoint.Port));
        }
        impl.Shown.push_back(DisplayAddress(shown, listener->Port()));
        impl.Ports.push_back(listener->Port());
        impl.Listeners.push_back(std::move(listener));
    }
    impl.Pool = std::make_unique<BlockingPool>(BlockingThreads);
    impl.Signals.emplace(first, SIGINT, SIGTERM);
    RequireSpareDescriptor();

    // The last step that can fail: a thread that cannot be made ends the start-up, and
    // EndThreads then stops those already running.
    for (auto& listener : impl.Listeners) listener->Start([&impl](AcceptedSocket accepted) { impl.HandOff(std::move(accepted)); });
    for (auto& loop : impl.Loops) loop->Start(threadStart_);
    impl.Pool->Start(threadStart_);
}

void HttpHost::Serve() {
    auto& impl = *impl_;
    for (const auto& address : impl.Shown) std::printf("info: Now listening on: %s\n", address.c_str());
    std::printf("info: Application started. Press Ctrl+C to shut down.\n");
    std::fflush(stdout);
    serving_ = true;

    // Every other thread keeps the stop signals blocked; this one takes them for the signal set
    // while it waits, and blocks them again after the stop, so that a second signal cannot cut
    // the drain short.
    asio::post(impl.Loops.front()->Io(), [&impl] {
        impl.Signals->async_wait([&impl](const boost::system::error_code& error, int) {
            if (!error) impl.AskStop();
        });
    });
    sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    {
        std::unique_lock lock(impl.StopLock);
        impl.StopAsked.wait(lock, [&] { return impl.StopWanted; });
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

void HttpHost::EndThreads() {
    auto& impl = *impl_;
    for (auto& loop : impl.Loops) loop->Stop();
    for (auto& loop : impl.Loops) loop->Join();
    // Work still running may post its answer to a stopped loop; the loops outlive it.
    if (impl.Pool) impl.Pool->Stop();
    impl.Signals.reset();
    impl.Listeners.clear();
    impl.Loops.clear();  // destroys the handlers left, and with them the connections they hold
}

void HttpHost::Drain() {
    auto& impl = *impl_;
    impl.Stopping = true;
    // New connections are refused from this moment, so that a proxy can try elsewhere at once.
    for (auto& listener : impl.Listeners) listener->Refuse();
    std::printf("info: Application is shutting down...\n");
    std::fflush(stdout);
    asio::post(impl.Loops.front()->Io(), [&impl] {
        for (auto& listener : impl.Listeners) listener->Close();
    });
    for (auto& loop : impl.Loops) asio::post(loop->Io(), [&loop = *loop] { loop.CloseIdleMembers(); });
    {
        std::unique_lock lock(impl.DrainLock);
        impl.Drained.wait_for(lock, limits_.ShutdownTimeout, [&] { return impl.OpenConnections.load() == 0; });
    }
    EndThreads();
    serving_ = false;
}

}  // namespace Valdrome::Platform
