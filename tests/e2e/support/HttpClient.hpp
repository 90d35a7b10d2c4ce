#pragma once
// A tiny HTTP/1.1 client on a raw loopback socket, for end-to-end tests.
//
//   HttpClient client(server.Port());
//   auto answer = client.Get("/s/files");                  // one request, one response
//   client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n" "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
//   auto first = client.ReadResponse(), second = client.ReadResponse();   // pipelining
//   client.Send("garbage\r\n\r\n"); EXPECT_TRUE(client.WaitClosed());    // raw mode
//   HttpClient slow(port, "127.0.0.1", 4096);      // a small window: the server waits for it
//   slow.Send(HttpClient::Format("GET", "/f/Big")); slow.WaitReceived(1);  // mid-answer now
//   slow.HangUp();                                  // or slow.ReadResponse() for the rest
//
// The connection stays open between requests (keep-alive) until the server closes it.
// Reads are bounded by a timeout; a response that does not arrive gives nothing.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Valdrome::E2e {

struct HttpResponse {
    std::string Version;  // "HTTP/1.1"
    int Status = 0;
    std::string Reason;
    std::vector<std::pair<std::string, std::string>> Headers;  // in the order received
    std::string Body;     // de-chunked

    // The first header of that name (any letter case); nothing when absent.
    std::optional<std::string> Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const { return Header(name).has_value(); }
};

class HttpClient {
public:
    // Connects at once to the loopback address ("127.0.0.1" or "::1") and port. receiveBuffer:
    // SO_RCVBUF in bytes before connecting (a small one makes the server wait for the reader).
    explicit HttpClient(uint16_t port, std::string host = "127.0.0.1", int receiveBuffer = 0);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // The socket, for a poll(2) over many clients.
    int Descriptor() const { return fd_; }
    // Sends the bytes as they are; false when the socket refused them.
    bool Send(std::string_view bytes);
    // Reads one response; headRequest: the response has no body whatever its headers say.
    std::optional<HttpResponse> ReadResponse(bool headRequest = false,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends METHOD target HTTP/1.1 with a Host header and the extra header lines, reads the answer.
    std::optional<HttpResponse> Request(std::string_view method, std::string_view target,
                                        const std::vector<std::string>& headerLines = {});
    std::optional<HttpResponse> Get(std::string_view target, const std::vector<std::string>& headerLines = {}) {
        return Request("GET", target, headerLines);
    }
    // Builds the request text that Request sends.
    static std::string Format(std::string_view method, std::string_view target,
                              const std::vector<std::string>& headerLines = {});

    // True when the server closes the connection within the timeout (bytes that come first are
    // kept in Received()); false when it stays open.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Bytes read but not yet taken by a response.
    const std::string& Received() const { return buffer_; }
    // Reads until at least count bytes wait in Received(); false on close, error or timeout.
    bool WaitReceived(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Closes the connection with a reset, so that the server's next write to it fails.
    void HangUp();

private:
    // Reads more bytes into the buffer; false on close, error or timeout.
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    bool closed_ = false;
    std::string host_;
    std::string buffer_;
};

}  // namespace Valdrome::E2e
