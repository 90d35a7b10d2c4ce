#pragma once
// The writing half of a connection: an answer's head, then its body text or its file bytes
// (sendfile, straight from the file), as far as the socket takes them
// without waiting; and how much of the answer the reader has taken, for the minimum response rate.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Valdrome::Platform {

class ResponseWriter {
public:
    using Clock = std::chrono::steady_clock;
    enum class Step {
        Done,          // every byte is out
        WaitWritable,  // the socket is full: call Continue when it is writable again
        Yield,         // a long file run has had its turn: call Continue after the loop's other work
        Failed,        // the peer has gone, or the file gave fewer bytes than announced
    };

    explicit ResponseWriter(int socket) : socket_(socket) {}

    // The head of the next answer is written into this, then Begin is called.
    std::string& Head() { return head_; }
    // Starts the answer: the head, then the body text (which must stay unchanged until the end)
    // or fileLength bytes of the file from its start.
    void Begin(std::string_view body, int file, uint64_t fileLength);
    Step Continue();

    // When the answer first had to wait; the minimum response rate counts from there.
    Clock::time_point Started() const { return started_; }
    // What has left the socket's send queue: the bytes the peer has acknowledged.
    uint64_t Delivered() const;
    // Gives back a head buffer grown beyond a small size.
    void ReleaseLargeBuffers();

private:
    Step WriteText();
    Step WriteFile();

    int socket_;
    std::string head_;
    std::string_view body_;
    int file_ = -1;
    uint64_t fileLength_ = 0;
    uint64_t fileOffset_ = 0;
    size_t headSent_ = 0;
    size_t bodySent_ = 0;
    uint64_t written_ = 0;  // what the kernel has taken
    Clock::time_point started_;
};

}  // namespace Valdrome::Platform
