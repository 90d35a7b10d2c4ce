#pragma once
// Reads one HTTP/1.x request head from the bytes received so far, within the host's limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HttpContext.hpp"

namespace Valdrome::Platform {

struct ParserLimits {
    size_t MaxRequestLine = 8 * 1024;
    size_t MaxHeaderBytes = 32 * 1024;
    uint64_t MaxBodyBytes = 30'000'000;
};

struct RequestHead {
    std::string Method;
    std::string Target;
    int Minor = 1;  // HTTP/1.<Minor>
    std::vector<RequestHeader> Headers;
    uint64_t ContentLength = 0;
    bool Chunked = false;
    bool KeepAlive = true;
    bool ExpectContinue = false;
};

class RequestParser {
public:
    enum class Outcome { NeedMore, Complete, Error };
    struct Result {
        Outcome State = Outcome::NeedMore;
        size_t Consumed = 0;  // bytes of the head, when complete
        int Status = 0;       // the answer to send, on error
    };

    explicit RequestParser(ParserLimits limits = {}) : limits_(limits) {}
    // Looks for a whole head at the start of data; call again with more bytes after NeedMore.
    Result Parse(std::string_view data, RequestHead& head);
    // Forgets where the last NeedMore stopped; for the next request.
    void Reset() { scanned_ = 0; }

private:
    Result Fail(int status) { return {Outcome::Error, 0, status}; }
    Result ParseHead(std::string_view text, size_t consumed, RequestHead& head);

    ParserLimits limits_;
    size_t scanned_ = 0;
};

// Skips a chunked body piece by piece. Feed() takes what it can and says how much it used.
class ChunkedSkipper {
public:
    enum class State { Size, SizeExtension, SizeLf, Data, DataCr, DataLf, Trailer, TrailerLf, TrailerLine, Done, Error };
    size_t Feed(std::string_view data);
    bool Done() const { return state_ == State::Done; }
    bool Failed() const { return state_ == State::Error; }
    uint64_t Total() const { return total_; }

private:
    State state_ = State::Size;
    uint64_t size_ = 0;
    uint64_t total_ = 0;
    int digits_ = 0;
};

}  // namespace Valdrome::Platform
