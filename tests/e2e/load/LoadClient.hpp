/*
 * Drives a whole load run on a single thread, with each connection stepping through a small state
 * machine. Epoll events lead to OnWritable, which sends the request of the current case, or to
 * OnReadable, which hands the received bytes to Consume and ParseHead. Every request that ends,
 * well or badly, is counted in Finish, which then begins the next one, opens a new socket or
 * retires the connection. The loop goes on until no connection is active or the plan's time limit
 * has passed.
 */
#pragma once
// A load client of our own: many keep-alive connections on one epoll loop, each sending its
// requests one after another from a fixed schedule of cases, and every answer counted by case
// and status, so that a test can account for each request exactly. A connection that the
// server closes without an answer (a dropped request) counts as status 0 and is opened again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/text/AsciiCase.hpp"

namespace Valdrome::E2e::Load {

struct LoadCase {
    std::string Label;
    std::string Request;    // the whole request text, sent as it is
    std::set<int> Allowed;  // statuses this case may get; 0: closed without an answer
    char FirstByte = 0;     // the first body byte that a 200 answer must carry; 0: not checked
};

// Schedule needs at least one entry, because its size is a divisor when cases are chosen.
struct LoadPlan {
    uint16_t Port = 0;
    int Connections = 1;
    int RequestsPerConnection = 1;
    std::vector<size_t> Schedule;  // case indices, cycled; each connection starts elsewhere in it
    std::chrono::seconds Limit{100};  // a bound on the whole run, not a measure of speed
};

struct LoadResult {
    // Besides HTTP statuses a map may hold 0, for a close without an answer, and -1, for an answer
    // that was broken or could not be read.
    std::vector<std::map<int, uint64_t>> Statuses;  // per case: status -> answers
    std::vector<std::string> Faults;                // the first unexpected answers, described
    uint64_t FaultCount = 0;
    uint64_t Requests = 0;
    bool TimedOut = false;

    // Adds another run's answers to these.
    void Add(const LoadResult& other) {
        // Lets an empty result take up its first run. Both sides must come from the same list of
        // cases, since the counts are matched by index alone.
        Statuses.resize(other.Statuses.size());
        for (size_t i = 0; i < other.Statuses.size(); ++i)
            for (auto [status, count] : other.Statuses[i]) Statuses[i][status] += count;
        for (const auto& fault : other.Faults)
            if (Faults.size() < 20) Faults.push_back(fault);
        FaultCount += other.FaultCount;
        Requests += other.Requests;
        TimedOut |= other.TimedOut;
    }

    uint64_t Count(size_t index, int status) const {
        auto found = Statuses[index].find(status);
        return found == Statuses[index].end() ? 0 : found->second;
    }
    // Includes the answers under 0 and -1, so this is the number of finished requests of the case.
    uint64_t Count(size_t index) const {
        uint64_t total = 0;
        for (auto [status, count] : Statuses[index]) total += count;
        return total;
    }
};

class LoadClient {
public:
    LoadClient(const std::vector<LoadCase>& cases, LoadPlan plan) : cases_(cases), plan_(std::move(plan)) {
        result_.Statuses.resize(cases_.size());
    }

    // Works once per object: afterwards the connections are past Idle, so Open would not count
    // them as active again.
    LoadResult Run() {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        connections_.resize(static_cast<size_t>(plan_.Connections));
        for (size_t i = 0; i < connections_.size(); ++i) {
            // Spreads the starting points so that the connections do not all send the same case at
            // once. With a schedule of 10 entries, connection 1 starts at 9 (7919 % 10) and
            // connection 2 at 8 (15838 % 10).
            connections_[i].Offset = i * 7919 % plan_.Schedule.size();
            Open(connections_[i]);
        }
        auto deadline = std::chrono::steady_clock::now() + plan_.Limit;
        std::vector<epoll_event> events(256);
        while (active_ > 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                result_.TimedOut = true;
                break;
            }
            // Waits for one second at most, so that the deadline is still checked when no socket
            // has anything to report.
            int ready = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1000);
            for (int i = 0; i < ready; ++i) {
                auto& connection = connections_[events[i].data.u64];
                if (events[i].events & EPOLLOUT) OnWritable(connection);
                // Hang-ups and errors go the same way as data: recv then reports the end of the
                // connection, and the request is counted.
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) OnReadable(connection);
            }
        }
        // Matters after a timeout, when sockets are still open; their unfinished requests stay
        // uncounted. Retired connections already have Fd -1 and are passed over.
        for (auto& connection : connections_) CloseSocket(connection);
        ::close(epoll_);
        return result_;
    }

private:
    enum class State { Idle, Connecting, Sending, Head, Body, Done };

    struct Connection {
        int Fd = -1;
        State Phase = State::Idle;
        size_t Offset = 0;
        int Finished = 0;
        size_t Case = 0;
        size_t Sent = 0;
        std::string Head;
        uint64_t BodyLeft = 0;
        bool BodyStarted = false;
        int Status = 0;
        bool CloseAfter = false;
    };

    // Holds only for elements of connections_, which must not be resized while sockets are
    // registered: epoll carries this index.
    size_t IndexOf(const Connection& connection) const { return static_cast<size_t>(&connection - connections_.data()); }

    void Open(Connection& connection) {
        // Only the first opening counts. A reopened connection is in a later phase and still
        // active, so one Retire for each connection brings active_ back to 0 and ends the loop in
        // Run.
        if (connection.Phase == State::Idle) ++active_;
        connection.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(plan_.Port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int r = ::connect(connection.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (connection.Fd < 0 || (r != 0 && errno != EINPROGRESS)) {
            Fault(connection, std::string("cannot connect: ") + std::strerror(errno));
            Retire(connection);
            return;
        }
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = IndexOf(connection);
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.Fd, &event);
        connection.Phase = State::Connecting;
    }

    void CloseSocket(Connection& connection) {
        if (connection.Fd < 0) return;
        ::close(connection.Fd);  // closing also takes it out of the epoll set
        connection.Fd = -1;
    }

    // Must run once per connection. After a failed connect the requests it had left are never
    // sent, and so are missing from Requests.
    void Retire(Connection& connection) {
        CloseSocket(connection);
        connection.Phase = State::Done;
        --active_;
    }

    void Begin(Connection& connection) {
        // With the schedule {0, 0, 1} and Offset 2, a connection sends the cases 1, 0, 0, 1 and so
        // on.
        connection.Case = plan_.Schedule[(connection.Offset + static_cast<size_t>(connection.Finished)) % plan_.Schedule.size()];
        connection.Sent = 0;
        connection.Head.clear();
        connection.BodyLeft = 0;
        connection.BodyStarted = false;
        connection.CloseAfter = false;
        connection.Phase = State::Sending;
        // Sends at once, because after the first request the socket is watched for input only and
        // no event would start the next one.
        OnWritable(connection);
    }

    void OnWritable(Connection& connection) {
        if (connection.Phase == State::Connecting) {
            // A non-blocking connect leaves its outcome in SO_ERROR; 0 means that the connection
            // stands.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(connection.Fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                Fault(connection, std::string("connect failed: ") + std::strerror(error));
                Retire(connection);
                return;
            }
            Begin(connection);
            return;
        }
        if (connection.Phase != State::Sending) return;
        const std::string& request = cases_[connection.Case].Request;
        while (connection.Sent < request.size()) {
            ssize_t n = ::send(connection.Fd, request.data() + connection.Sent, request.size() - connection.Sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) return;
                Finish(connection, 0, true);  // refused before the whole request was out
                return;
            }
            connection.Sent += static_cast<size_t>(n);
        }
        connection.Phase = State::Head;
        epoll_event event{};
        // Epoll is level-triggered here: with EPOLLOUT left on, an idle writable socket would wake
        // the loop without pause while the answer is awaited.
        event.events = EPOLLIN;
        event.data.u64 = IndexOf(connection);
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.Fd, &event);
    }

    void OnReadable(Connection& connection) {
        if (connection.Phase == State::Connecting) return OnWritable(connection);
        char buffer[65536];
        for (;;) {
            // Checked on each turn, because Consume may have finished the request and left the
            // connection retired or connecting anew. Sending is let through, as an answer may come
            // before the whole request is out.
            if (connection.Phase != State::Head && connection.Phase != State::Body && connection.Phase != State::Sending) return;
            ssize_t n = ::recv(connection.Fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            if (n <= 0) {
                // A close before the first byte is a dropped request, status 0. After a partial
                // head such as "HTTP/1.1 2", or within the body, it is a fault and counts as -1.
                bool nothingYet = (connection.Phase == State::Head || connection.Phase == State::Sending) &&
                                  connection.Head.empty();
                if (!nothingYet) Fault(connection, "closed in the middle of an answer");
                Finish(connection, nothingYet ? 0 : -1, true);
                return;
            }
            Consume(connection, std::string_view(buffer, static_cast<size_t>(n)));
        }
    }

    void Consume(Connection& connection, std::string_view data) {
        if (connection.Phase == State::Head || connection.Phase == State::Sending) {
            // The head may arrive in pieces, even with the blank line split between two reads, so
            // it is gathered until its end is found.
            connection.Head.append(data);
            auto end = connection.Head.find("\r\n\r\n");
            if (end == std::string::npos) return;
            // What follows the head is already body. This view points into Head, which Begin
            // clears, so data must not be read after Finish.
            data = std::string_view(connection.Head).substr(end + 4);
            if (!ParseHead(connection, std::string_view(connection.Head).substr(0, end + 2))) return;
            connection.Phase = State::Body;
        }
        if (!data.empty() && !connection.BodyStarted) {
            connection.BodyStarted = true;
            char expected = cases_[connection.Case].FirstByte;
            if (expected && connection.Status == 200 && data.front() != expected)
                Fault(connection, std::string("body begins with '") + data.front() + "', not '" + expected + "'");
        }
        // The next request goes out only after this answer is complete, so surplus bytes cannot
        // belong to another answer. With 5 bytes left, a piece of 8 ends here.
        if (data.size() > connection.BodyLeft) {
            Fault(connection, "more bytes than the answer announced");
            Finish(connection, -1, true);
            return;
        }
        connection.BodyLeft -= data.size();
        // Also ends an answer without a body, straight after its head.
        if (connection.BodyLeft == 0) Finish(connection, connection.Status, connection.CloseAfter);
    }

    bool ParseHead(Connection& connection, std::string_view head) {
        if (head.size() < 12 || head.substr(0, 5) != "HTTP/") {
            Fault(connection, "not an HTTP answer");
            Finish(connection, -1, true);
            return false;
        }
        // In "HTTP/1.1 200 OK" the status takes up the characters 9 to 11, which is why a head
        // under 12 characters is turned away above.
        connection.Status = std::stoi(std::string(head.substr(9, 3)));
        const std::string lower = Platform::ToLowerAscii(head);
        if (lower.find("\r\ntransfer-encoding:") != std::string::npos) {
            Fault(connection, "chunked answer");
            Finish(connection, -1, true);
            return false;
        }
        auto length = lower.find("\r\ncontent-length:");
        // The search text is 17 characters long, line break included, and stoull skips the blank
        // after the colon. Without the header the answer is taken to have no body.
        connection.BodyLeft = length == std::string::npos ? 0 : std::stoull(lower.substr(length + 17));
        connection.CloseAfter = lower.find("\r\nconnection: close") != std::string::npos;
        return true;
    }

    // Counts under the current Case, so it must come before Begin picks the next one. A status of
    // -1 skips the check against Allowed, because its caller has already recorded the fault.
    void Finish(Connection& connection, int status, bool reopen) {
        ++result_.Requests;
        ++result_.Statuses[connection.Case][status];
        if (status >= 0 && !cases_[connection.Case].Allowed.count(status))
            Fault(connection, "status " + std::to_string(status) + " is not allowed");
        ++connection.Finished;
        // Must precede Open, which overwrites Fd and would leak the old socket.
        if (reopen) CloseSocket(connection);
        if (connection.Finished >= plan_.RequestsPerConnection) {
            Retire(connection);
            return;
        }
        if (reopen) {
            Open(connection);
            return;
        }
        Begin(connection);
    }

    // Only records; ending the request is left to the caller. One request can add several faults,
    // for instance a wrong first byte and a status that is not allowed.
    void Fault(const Connection& connection, const std::string& what) {
        ++result_.FaultCount;
        if (result_.Faults.size() < 20) result_.Faults.push_back(cases_[connection.Case].Label + ": " + what);
    }

    // A reference, so the caller's cases must outlive the client.
    const std::vector<LoadCase>& cases_;
    LoadPlan plan_;
    LoadResult result_;
    std::vector<Connection> connections_;
    int epoll_ = -1;
    int active_ = 0;
};

inline LoadResult RunLoad(const std::vector<LoadCase>& cases, LoadPlan plan) {
    return LoadClient(cases, std::move(plan)).Run();
}

}  // namespace Valdrome::E2e::Load
