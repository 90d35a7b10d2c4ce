/*
 * Sends requests over one TCP connection and cuts the answers out of a single receive buffer. Fill
 * is the one place that reads the socket; the reading methods loop on it until they have enough or
 * their deadline passes. ReadResponse removes just the bytes it has parsed, so pipelined answers
 * wait in the buffer for the next call. An end of the connection seen while reading is kept in
 * closed_, which tells it from a timeout, while a failed connect or HangUp leaves the descriptor
 * at -1.
 */
#include "e2e/support/HttpClient.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text/AsciiCase.hpp"
#include "platform/text/Blanks.hpp"

namespace Valdrome::E2e {
using Clock = std::chrono::steady_clock;

namespace {

using Platform::EqualsIgnoreCase;

}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers)
        if (EqualsIgnoreCase(key, name)) return value;
    return std::nullopt;
}

HttpClient::HttpClient(uint16_t port, std::string host, int receiveBuffer) : host_(std::move(host)) {
    // A colon occurs in IPv6 addresses but not in IPv4 ones. The host must be a numeric address,
    // as inet_pton resolves no names.
    bool v6 = host_.find(':') != std::string::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Has to precede connect, because TCP settles the window scale during the handshake.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int r;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        ::inet_pton(AF_INET6, host_.c_str(), &address.sin6_addr);
        r = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
        r = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (r != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Turns off Nagle's algorithm, so a small request is not held back until earlier data is
    // acknowledged.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

HttpClient::~HttpClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool HttpClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test process. send may take only a part, so the loop goes on with the rest.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool HttpClient::Fill(Clock::time_point deadline) {
    if (fd_ < 0 || closed_) return false;
    for (;;) {
        // Worked out anew in each round, so an interrupted poll does not extend the wait. Less
        // than one millisecond rounds down to 0 and counts as expired.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // End of stream and a read error such as a reset both count as closed. The timeout above
        // leaves closed_ untouched.
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
}

std::optional<HttpResponse> HttpClient::ReadResponse(bool headRequest, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!Fill(deadline)) return std::nullopt;
    HttpResponse response;
    // A view into buffer_, so everything needed from it is copied before the erase below.
    std::string_view head(buffer_.data(), end);
    auto lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    auto s1 = statusLine.find(' ');
    if (s1 == std::string_view::npos) return std::nullopt;
    auto s2 = statusLine.find(' ', s1 + 1);
    response.Version = std::string(statusLine.substr(0, s1));
    // For "HTTP/1.1 200 OK" the spaces are at 8 and 12, which gives the 3 characters from 9.
    // Without a reason s2 is npos, and substr cuts the huge length to the rest of the line.
    response.Status = std::atoi(std::string(statusLine.substr(s1 + 1, s2 - s1 - 1)).c_str());
    if (s2 != std::string_view::npos) response.Reason = std::string(statusLine.substr(s2 + 1));
    while (lineEnd != std::string_view::npos) {
        auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        auto line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        auto colon = line.find(':');
        if (colon != std::string_view::npos)
            response.Headers.emplace_back(std::string(line.substr(0, colon)), std::string(Platform::TrimBlanks(line.substr(colon + 1))));
    }
    buffer_.erase(0, end + 4);

    // These responses end with their head; waiting for a body would run into the timeout or eat
    // the next response.
    bool noBody = headRequest || response.Status == 204 || response.Status == 304 ||
                  (response.Status >= 100 && response.Status < 200);
    if (noBody) return response;
    auto encoding = response.Header("Transfer-Encoding");
    if (encoding && EqualsIgnoreCase(*encoding, "chunked")) {
        for (;;) {
            size_t lf;
            while ((lf = buffer_.find("\r\n")) == std::string::npos)
                if (!Fill(deadline)) return std::nullopt;
            size_t size = std::stoul(buffer_.substr(0, lf), nullptr, 16);
            // Waits for size line, data and closing CR LF together. For "1a" lf is 2 and size 26,
            // so 32 bytes are needed; the last chunk "0" needs 5.
            while (buffer_.size() < lf + 2 + size + 2)
                if (!Fill(deadline)) return std::nullopt;
            response.Body.append(buffer_, lf + 2, size);
            buffer_.erase(0, lf + 2 + size + 2);
            if (size == 0) return response;  // no trailers are sent by the server
        }
    }
    if (auto length = response.Header("Content-Length")) {
        size_t size = std::stoull(*length);
        while (buffer_.size() < size)
            if (!Fill(deadline)) return std::nullopt;
        response.Body = buffer_.substr(0, size);
        buffer_.erase(0, size);
        return response;
    }
    // With neither chunks nor a length, the body lasts until the connection ends. Fill also stops
    // on a timeout, and then the body is incomplete and dropped.
    while (Fill(deadline)) {
    }
    if (!closed_) return std::nullopt;
    response.Body = std::move(buffer_);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    buffer_.clear();
    return response;
}

std::string HttpClient::Format(std::string_view method, std::string_view target,
                               const std::vector<std::string>& headerLines) {
    std::string text;
    text.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: localhost\r\n");
    for (const auto& line : headerLines) text.append(line).append("\r\n");
    text.append("\r\n");
    return text;
}

std::optional<HttpResponse> HttpClient::Request(std::string_view method, std::string_view target,
                                                const std::vector<std::string>& headerLines) {
    if (!Send(Format(method, target, headerLines))) return std::nullopt;
    // An answer to HEAD may carry a Content-Length without sending those bytes.
    return ReadResponse(method == "HEAD");
}

bool HttpClient::WaitReceived(size_t count, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (buffer_.size() < count)
        if (!Fill(deadline)) return false;
    return true;
}

void HttpClient::HangUp() {
    if (fd_ < 0) return;
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd_);
    // Keeps the destructor from closing the number again, which may by then belong to another
    // socket.
    fd_ = -1;
}

bool HttpClient::WaitClosed(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Fill(deadline)) {
    }
    return closed_;
}

}  // namespace Valdrome::E2e
