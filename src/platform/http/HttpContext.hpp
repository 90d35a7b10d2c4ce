#pragma once
// One request and its answer, as the pipeline and the endpoints see them.
// The host fills the request side; the middleware and the results fill the answer side,
// and the connection writes the answer once the pipeline has returned, then runs the
// completion hook that a stage may have registered.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/FileHandle.hpp"
#include "platform/net/IpAddress.hpp"

namespace Valdrome::Platform {

class IResult;

struct RequestHeader {
    std::string Name;
    std::string Value;
};

class HttpContext {
public:
    // ---- request ----
    std::string Method;            // as sent, upper case for the standard methods
    std::string Scheme = "http";   // after the forwarded-headers stage
    std::string Path;              // percent-decoded path, begins with "/"
    std::string RawQuery;          // the text after "?", empty when none
    bool HasQuery = false;         // the target held a "?"
    std::vector<RequestHeader> Headers;       // in the order received
    std::optional<IpAddress> ClientAddress;   // after the forwarded-headers stage
    std::string TraceIdentifier;              // connection id ":" request number
    std::optional<std::string> RouteValue;    // the value of the one parameter segment, decoded

    // A header given on several lines: its non-empty values joined with ","; absent: nothing.
    std::optional<std::string> Header(std::string_view name) const;
    // Query key in any letter case, value URL-decoded ("+" is a space); a repeated key gives
    // its non-empty values joined with ","; an empty value or a bare key the empty text; none: nothing.
    std::optional<std::string> Query(std::string_view key) const;
    // scheme "://" Host path query, as the api log shows a request.
    std::string DisplayUrl() const;
    // The same two, appended to a text.
    void AppendHeader(std::string& out, std::string_view name) const;
    void AppendDisplayUrl(std::string& out) const;

    // ---- answer ----
    int Status = 200;
    std::vector<std::pair<std::string, std::string>> ResponseHeaders;
    std::string Body;
    FileHandle File;               // when set, the answer body is FileLength bytes of this file
    uint64_t FileLength = 0;
    bool Aborted = false;
    bool HasStarted = false;       // the status and headers are committed
    // Set by a blocking result: the work runs on the host's blocking pool, and the result it
    // gives writes the answer. Meanwhile the connection leaves the context alone.
    std::function<std::unique_ptr<IResult>()> BlockingWork;

    // Commits the status and headers as they stand; a later error then ends the connection
    // instead of turning the answer into a 500.
    void StartResponse() { HasStarted = true; }

    void SetHeader(std::string name, std::string value) { ResponseHeaders.emplace_back(std::move(name), std::move(value)); }
    // Close the connection at once; the client gets no bytes of this answer.
    void Abort() { Aborted = true; }

    // ---- completion ----
    using CompletionHook = std::function<void(const HttpContext&)>;
    // The stage that logs the answer registers this; one hook per request. The connection runs
    // it once the answer is complete: its last byte handed to the socket, or the answer failed,
    // was aborted, or the connection ended before it was out. The hook must not throw.
    void OnCompleted(CompletionHook hook) { completion_ = std::move(hook); }
    // Runs the hook registered, if it has not run yet; later calls do nothing.
    void Complete() noexcept;

    // Back to a fresh request, keeping the buffers' capacity (the host reuses one per connection).
    void Reset();
    // After Reset: gives back every buffer above a small size (an idle connection keeps only small ones).
    void ReleaseLargeBuffers();

private:
    CompletionHook completion_;
};

}  // namespace Valdrome::Platform
