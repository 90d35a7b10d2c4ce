#pragma once
// The HTTP/1.1 host: endpoints, the pipeline, the listening sockets, one event loop per worker
// thread and a small pool for blocking work.
//
//   HttpHost host;
//   Routes::RootRoute::MapRootRoute(host.App());
//   host.UseMiddleware([] { return std::make_unique<MyMiddleware>(); });
//   host.OnThreadStart([] { /* name the thread */ });
//   host.Run("http://localhost:5269");   // until SIGINT, SIGTERM or Stop()
//
// Each request: the endpoint is chosen, then the forwarded-headers stage runs, then the
// middleware, then the endpoint's handler (unmatched paths get 404 or 405 after the middleware).
// A connection stays on one loop for its whole life; new connections go to the loops in turn.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/Router.hpp"
#include "platform/http/ServerLimits.hpp"

namespace Valdrome::Platform {

class HttpHost {
public:
    using MiddlewareFactory = std::function<std::unique_ptr<IMiddleware>()>;

    explicit HttpHost(ServerLimits limits = ServerLimits::FromEnvironment());
    ~HttpHost();
    HttpHost(const HttpHost&) = delete;
    HttpHost& operator=(const HttpHost&) = delete;

    RouteBuilder App() { return RouteBuilder(router_, ""); }
    // The middleware is made when Run builds the pipeline, before it binds.
    void UseMiddleware(MiddlewareFactory factory) { factories_.push_back(std::move(factory)); }
    // Run first by every thread the host starts: the event loops and the blocking pool.
    void OnThreadStart(std::function<void()> hook) { threadStart_ = std::move(hook); }

    // Builds the pipeline, binds the address, serves until SIGINT or SIGTERM (blocked by
    // BlockStopSignals) or Stop(), then stops accepting and lets running requests finish within
    // the shutdown timeout. Throws, leaving no thread running, when the pipeline cannot be built,
    // the address cannot be bound, or the descriptors or threads for serving cannot be made.
    void Run(const std::string& url);
    // Asks a running host to stop; safe from any thread, also before Run binds.
    void Stop();
    // The ports bound, once Run is serving (an url with port 0 binds a free one).
    std::vector<uint16_t> BoundPorts() const;
    bool Serving() const { return serving_.load(); }

    // One request through the stages, as a connection runs it; exceptions leave it.
    void RunPipeline(HttpContext& context, const RouteMatch& match);
    const Router& Routes() const { return router_; }
    const ServerLimits& Limits() const { return limits_; }

    struct Impl;

private:
    // Builds the pipeline, binds every listen address, makes the loops with their reactors, the
    // signal set and the blocking pool, and starts the threads: everything that can fail, before
    // the host serves.
    void Start(const std::string& url);
    // Serves until the stop is asked.
    void Serve();
    // Refuses new connections, lets the running answers finish within the shutdown timeout,
    // then ends the threads.
    void Drain();
    // Stops and joins every thread the host has started, then lets go of the loops.
    void EndThreads();
    void RunStage(size_t index, HttpContext& context, const RouteMatch& match);

    ServerLimits limits_;
    Router router_;
    std::vector<MiddlewareFactory> factories_;
    std::vector<std::unique_ptr<IMiddleware>> middleware_;
    std::function<void()> threadStart_;
    std::atomic<bool> serving_{false};
    std::unique_ptr<Impl> impl_;
};

// Blocks SIGINT and SIGTERM in the calling thread and in every thread it starts later, so that
// the host alone takes them. Call first thing in main.
void BlockStopSignals();

}  // namespace Valdrome::Platform
