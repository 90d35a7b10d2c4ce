#pragma once
// One client connection: reads requests, runs them through the host and writes the answers,
// pipelined requests one after another, with the host's limits and timeouts. Each request's
// completion hook runs when its answer is out, or when the answer fails or the connection ends.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/HostInternals.hpp"
#include "platform/http/RequestParser.hpp"

namespace Valdrome::Platform {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The socket's executor is the connection's own strand: every handler runs on it.
    Connection(HttpHost::Impl& host, boost::asio::ip::tcp::socket socket, uint64_t id);
    ~Connection();
    void Start();
    // At shutdown: a connection between requests closes now, a busy one after its answer.
    // Call on the connection's strand.
    void CloseIfIdle();
    boost::asio::any_io_executor Executor() { return socket_.get_executor(); }

private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { AwaitingRequest, ReadingHead, Processing, Writing, Draining, Lingering, Closed };

    void Read();
    void OnRead(const boost::system::error_code& error, size_t count);
    void Process();
    bool DrainBody();  // false while body bytes are still to come
    // These three give true when the answer has gone out at once and the next request may follow.
    bool Dispatch();
    bool WriteResponse();
    bool SendFile();
    void ArmRateCheck();
    void FinishResponse();
    void SendError(int status);
    void GracefulClose();
    void Close();
    void SetDeadline(Clock::time_point when);
    void OnTimer(const boost::system::error_code& error, Clock::time_point armedFor);
    void OnDeadline(Clock::time_point now);
    void ReportError(const char* what);

    HttpHost::Impl& host_;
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
    std::string out_;
    bool keepAlive_ = true;
    bool sendBody_ = true;
    size_t headSent_ = 0;
    uint64_t fileOffset_ = 0;
    Clock::time_point writeStart_;
    uint64_t written_ = 0;
    bool rateArmed_ = false;

    Clock::time_point deadline_;
    Clock::time_point armedFor_;
    bool timerArmed_ = false;
};

}  // namespace Valdrome::Platform
