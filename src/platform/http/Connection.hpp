#pragma once
// One client connection on one event loop: reads requests, runs them through the host and has
// the answers written, pipelined requests one after another, with the host's limits and timeouts.
// Work that may block goes to the blocking pool; the connection waits for it without reading.
// Each request's completion hook runs when its answer is out, or when the answer fails or the
// connection ends.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/http/HostInternals.hpp"
#include "platform/http/RequestParser.hpp"
#include "platform/http/ResponseWriter.hpp"

namespace Valdrome::Platform {

class Connection final : public LoopMember, public std::enable_shared_from_this<Connection> {
public:
    // The socket belongs to the loop's io_context; every handler runs on the loop's thread.
    Connection(HttpHost::Impl& host, EventLoop& loop, boost::asio::ip::tcp::socket socket,
               const sockaddr_storage& peer, uint64_t id);
    ~Connection() override;
    void Start();
    // At the stop: a connection between requests closes now, a busy one after its answer.
    void CloseIfIdle() override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { AwaitingRequest, ReadingHead, Processing, Writing, Draining, Lingering, Closed };
    // What blocking work gave: its result, or the text of its error.
    struct BlockingOutcome {
        ResultPtr Result;
        std::string Error;
        bool UnknownError = false;
    };

    void Read();
    void OnRead(const boost::system::error_code& error, size_t count);
    void Process();
    bool DrainBody();  // false while body bytes are still to come
    // These give true when the answer has gone out at once and the next request may follow.
    bool Dispatch();
    bool Answer();
    bool Write();
    void Offload();
    void Resume(BlockingOutcome outcome);
    // After an error of a stage: false when the connection has to end, else the answer is a 500.
    bool Recover(const char* what, bool unknown);
    void AfterAnswer();
    void SendError(int status);
    void GoIdle();
    void GracefulClose();
    void Close(bool reset = false);
    void SetDeadline(Clock::time_point when);
    void OnTimer(const boost::system::error_code& error, Clock::time_point armedFor);
    void OnDeadline(Clock::time_point now);
    void ReportError(const char* what);
    const ServerLimits& Limits() const { return host_.Owner.Limits(); }

    HttpHost::Impl& host_;
    EventLoop& loop_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    uint64_t id_;
    uint32_t requests_ = 0;
    Phase phase_ = Phase::AwaitingRequest;

    std::vector<char> in_;
    size_t begin_ = 0, end_ = 0;
    RequestParser parser_;
    RequestHead head_;

    std::optional<IpAddress> peer_;
    HttpContext context_;
    ResponseWriter writer_;
    bool keepAlive_ = true;

    Clock::time_point deadline_;
    Clock::time_point armedFor_;
    bool timerArmed_ = false;
};

}  // namespace Valdrome::Platform
