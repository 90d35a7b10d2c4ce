#pragma once
// Reads one HTTP/1.x request, its head and then its body (read and thrown away), within the
// host's limits, with Boost.Beast's parser underneath.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http/basic_parser.hpp>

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
};

class RequestParser {
public:
    enum class Outcome { NeedMore, Complete, Error };
    struct Result {
        Outcome State = Outcome::NeedMore;
        size_t Consumed = 0;  // bytes taken from the front of data, in every outcome but Error
        int Status = 0;       // the answer to send, on error
    };

    explicit RequestParser(ParserLimits limits = {}) : limits_(limits) {}
    // Reads the head from data, the bytes not consumed yet. After NeedMore, call again with what
    // was left plus the bytes that came since. After a complete request, starts the next one.
    Result Parse(std::string_view data, RequestHead& head);
    // After a complete head: reads body bytes away; Complete once the body has ended.
    Result SkipBody(std::string_view data);
    bool BodyPending() const { return beast_ && beast_->is_header_done() && !beast_->is_done(); }
    // True once a request has begun to arrive, until its head is complete.
    bool InHead() const { return beast_ ? !beast_->is_header_done() : blankLines_ > 0; }
    // Starts the next request.
    void Reset();

private:
    // Beast's callbacks, writing into the head being read and keeping this host's limits.
    class Beast : public boost::beast::http::basic_parser<true> {
    public:
        Beast(const ParserLimits& limits, RequestHead& head);
        const char* InputEnd = nullptr;  // the end of the bytes of the put() under way
        RequestHead* Head;
        int Status = 0;  // set by a callback that refuses the request
        size_t Count = 0;
        uint64_t Announced = 0;  // the sizes of the body's chunks read so far
        int Hosts = 0;
        bool SawLength = false, SawEncoding = false, CloseToken = false, KeepAliveToken = false;

    private:
        using error_code = boost::beast::error_code;
        using string_view = boost::beast::string_view;
        void on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                             error_code& ec) override;
        void on_response_impl(int, string_view, int, error_code&) override {}
        void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                           error_code& ec) override;
        void on_header_impl(error_code& ec) override;
        void on_body_init_impl(const boost::optional<uint64_t>&, error_code&) override {}
        size_t on_body_impl(string_view body, error_code&) override { return body.size(); }
        void on_chunk_header_impl(uint64_t size, string_view, error_code&) override { Announced += size; }
        size_t on_chunk_body_impl(uint64_t, string_view body, error_code&) override { return body.size(); }
        void on_finish_impl(error_code&) override {}
        void Refuse(int status, error_code& ec);
    };

    Result Fail(int status);
    // The answer for a head that breaks a limit or has no CRLF after its request line (0: none);
    // headEnd: just past the blank line that ends the head, npos while it has not come.
    int CheckHead(std::string_view data, size_t& headEnd);
    int StatusFor(const boost::system::error_code& error, std::string_view data) const;

    ParserLimits limits_;
    std::optional<Beast> beast_;
    size_t blankLines_ = 0;  // CR and LF bytes skipped before this request
    size_t scanned_ = 0;     // how far the search for the head's end has come
};

}  // namespace Valdrome::Platform
