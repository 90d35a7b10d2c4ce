// Slow and hostile clients against the host limits (shortened through the environment):
// 1,000 connections that send their headers one byte per second, 1,000 idle keep-alive
// connections and readers that stop in the middle of a 64 MiB download, while an ordinary
// client downloads the same file. Every hostile connection must end by the host's doing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "e2e/load/ProcessProbe.hpp"
#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {
using namespace Load;
using Clock = std::chrono::steady_clock;

// Three groups of connections are opened one after another against one server, then Fetch runs on
// a second thread while the test's own thread drips bytes and polls for closes. The loop ends once
// the drippers are closed and the server's socket count is back to its baseline, or after 90
// seconds. Only then are the results judged, from the times and bytes that the Dripper records
// gathered and from the Download that the second thread filled in before the join.
constexpr auto HeadersTimeout = std::chrono::milliseconds(2000);
constexpr size_t BigSize = 64u << 20;
constexpr int Drippers = 1000, Idlers = 1000, Stallers = 16;

// Gives a connected loopback socket that the caller must close, or -1. A receiveBuffer of 0 leaves
// the kernel's own size; another size has to be set before connect, because TCP settles its window
// scaling in the handshake.
int Connect(uint16_t port, int receiveBuffer = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Dripper {
    int Fd = -1;
    Clock::time_point Opened;
    // The clock's epoch, the default value, marks a connection that is still open; the loop and
    // the checks after it compare against it.
    Clock::time_point Closed{};
    size_t Sent = 0;
    std::string Received;
};

// Reads a whole download on a plain socket; gives the status line and the body's byte count.
struct Download {
    std::string StatusLine;
    uint64_t BodyBytes = 0;
    // Stays true for an empty body, so it means something only together with BodyBytes.
    bool AllBytesRight = true;
    double Seconds = 0;
};

// Asks for "Connection: close", so the end of the stream marks the end of the body and no length
// is parsed. A failed connect gives the default Download, whose empty status line fails the
// caller's check.
Download Fetch(uint16_t port, const std::string& target, char letter) {
    Download download;
    auto start = Clock::now();
    int fd = Connect(port);
    if (fd < 0) return download;
    std::string request = HttpClient::Format("GET", target, {"Connection: close"});
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string head;
    std::vector<char> buffer(1 << 20);
    bool inBody = false;
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // An error ends the loop just as an orderly close does; a download that was cut shows as
        // too few BodyBytes.
        if (n <= 0) break;
        std::string_view data(buffer.data(), static_cast<size_t>(n));
        if (!inBody) {
            // The blank line may be split between two reads, so the head is gathered and searched
            // as a whole.
            head.append(data);
            auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            inBody = true;
            download.StatusLine = head.substr(0, head.find("\r\n"));
            // What follows the blank line is already body: with the blank line at 150 in 1000
            // bytes read, the body starts at 154 and 846 bytes are counted. The view points into
            // head, which is not changed after this.
            data = std::string_view(head).substr(end + 4);
        }
        for (char c : data) download.AllBytesRight &= c == letter;
        download.BodyBytes += data.size();
    }
    ::close(fd);
    download.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return download;
}

TEST(SlowClients, AreClosedByTheHostLimitsWhileAnOrdinaryDownloadCompletes) {
    ASSERT_GT(RaiseOwnFileLimit(), uint64_t(Drippers + Idlers + Stallers + 100));
    ServerOptions options;
    options.Files = {{"file/Big v1.0.zip", std::string(BigSize, 'g')}};
    options.Environment = {{"VALDROME_HEADERS_TIMEOUT_MS", std::to_string(HeadersTimeout.count())},
                           {"VALDROME_KEEPALIVE_TIMEOUT_MS", "2000"},
                           {"VALDROME_MIN_RATE_GRACE_MS", "1000"},
                           {"VALDROME_MIN_RESPONSE_RATE", std::to_string(4 << 20)}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    // The start-up probe's connection may still be open here, so the count may only fall below this.
    const int baseline = OpenSockets(server.Pid());
    if (!ProcFolder(server.Pid())) std::cout << "note: this /proc does not show the server; its sockets are not counted\n";

    std::vector<Dripper> drippers(Drippers);
    for (auto& dripper : drippers) {
        dripper.Fd = Connect(server.Port());
        ASSERT_GE(dripper.Fd, 0);
        // Taken after connect returns, so the server's own clock may have started slightly
        // earlier; the 50 ms of tolerance in the early check covers that.
        dripper.Opened = Clock::now();
    }
    std::vector<std::unique_ptr<HttpClient>> idlers;
    for (int i = 0; i < Idlers; ++i) {
        idlers.push_back(std::make_unique<HttpClient>(server.Port()));
        auto answer = idlers.back()->Get("/");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->Status, 200);
    }
    std::vector<int> stallers;
    const std::string bigRequest = HttpClient::Format("GET", "/f/Big");
    for (int i = 0; i < Stallers; ++i) {
        // The small buffer holds only a sliver of the 64 MiB, and nothing is read from these
        // sockets until the loop is over.
        stallers.push_back(Connect(server.Port(), 64 << 10));
        ASSERT_GE(stallers.back(), 0);
        ::send(stallers.back(), bigRequest.data(), bigRequest.size(), MSG_NOSIGNAL);
    }

    Download ordinary;
    // No ASSERT may stand between here and the join: it would return with the thread still
    // joinable, and destroying such a thread ends the process. Until the join, `ordinary` belongs
    // to the thread.
    std::thread ordinaryClient([&] { ordinary = Fetch(server.Port(), "/f/Big", 'g'); });

    // Drip one byte per second into each head until the host has closed every hostile connection.
    const std::string head = "GET / HTTP/1.1\r\nHost: localhost\r\nUser-Agent: drip\r\n\r\n";
    const auto bound = Clock::now() + std::chrono::seconds(90);
    auto nextDrip = Clock::now();
    int open = Drippers;
    while (Clock::now() < bound && (open > 0 || OpenSockets(server.Pid()) > baseline)) {
        if (Clock::now() >= nextDrip) {
            // The head has 53 bytes, so at one a second it would need most of a minute, far beyond
            // the 2 s headers timeout.
            for (auto& dripper : drippers)
                if (dripper.Closed == Clock::time_point{} && dripper.Sent < head.size() &&
                    ::send(dripper.Fd, head.data() + dripper.Sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                    ++dripper.Sent;
            nextDrip += std::chrono::seconds(1);
        }
        // Rebuilt in each round without the closed drippers. Once none are left, poll on the empty
        // list is just a 100 ms pause while the idlers' and stallers' sockets go away.
        std::vector<pollfd> waits;
        for (auto& dripper : drippers)
            if (dripper.Closed == Clock::time_point{}) waits.push_back({dripper.Fd, POLLIN, 0});
        ::poll(waits.data(), waits.size(), 100);
        for (auto& wait : waits) {
            if (!(wait.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // The lookup by number is unambiguous because closed drippers keep their descriptor
            // until after the loop, so no number is reused.
            auto& dripper = *std::find_if(drippers.begin(), drippers.end(), [&](auto& d) { return d.Fd == wait.fd; });
            char buffer[512];
            ssize_t n = ::recv(dripper.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) dripper.Received.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EAGAIN) {
                // A reset counts as closed too, while EAGAIN is only a wake-up without data. Any
                // answer bytes were taken in earlier rounds, before the end shows here.
                dripper.Closed = Clock::now();
                --open;
            }
        }
    }
    ordinaryClient.join();

    EXPECT_EQ(open, 0) << "slow heads still open";
    EXPECT_LE(OpenSockets(server.Pid()), baseline) << "connections the host did not close";
    int early = 0, answered = 0;
    for (auto& dripper : drippers) {
        if (dripper.Closed == Clock::time_point{}) continue;
        // Each comparison adds 0 or 1: closed after 1940 ms counts as early, after 1960 ms does
        // not.
        early += dripper.Closed - dripper.Opened < HeadersTimeout - std::chrono::milliseconds(50);
        answered += dripper.Received.rfind("HTTP/1.1 200", 0) == 0;
        ::close(dripper.Fd);
    }
    EXPECT_EQ(early, 0) << "slow heads closed before the headers timeout";
    EXPECT_EQ(answered, 0) << "a head that never completed was answered";
    int idleOpen = 0;
    for (auto& idler : idlers) idleOpen += !idler->WaitClosed(std::chrono::seconds(5));
    EXPECT_EQ(idleOpen, 0) << "idle keep-alive connections still open";
    for (int fd : stallers) {
        uint64_t received = 0;
        char buffer[65536];
        // Bytes still queued come out first, then 0 or an error ends the loop; it relies on the
        // host having ended the connection, since these reads block.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received += static_cast<uint64_t>(n);
        EXPECT_LT(received, BigSize) << "a reader that stopped still got the whole file";
        ::close(fd);
    }

    EXPECT_EQ(ordinary.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(ordinary.BodyBytes, BigSize);
    EXPECT_TRUE(ordinary.AllBytesRight);
    std::cout << "ordinary 64 MiB download beside the hostile clients: " << ordinary.Seconds << " s, "
              << (ordinary.Seconds > 0 ? 64 / ordinary.Seconds : 0) << " MiB/s" << std::endl;
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.Stop(SIGINT), 0) << server.Stderr();
}

}  // namespace
}  // namespace Valdrome::E2e
