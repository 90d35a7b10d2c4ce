/*
 * Reads the request side of a context and takes the context from one request to the next. Header
 * and Query feed each match to one joiner, so repeated headers and repeated keys follow the same
 * rule, while AppendHeader writes into the caller's text. Between requests the order matters:
 * Complete runs the hook, Reset drops what is left, and only then may ReleaseLargeBuffers discard
 * storage.
 */
#include "platform/http/HttpContext.hpp"

#include "platform/http/UrlDecoding.hpp"
#include "platform/text/AsciiCase.hpp"

namespace Valdrome::Platform {

namespace {

// One value as it stands; several: the non-empty ones joined with ",".
class ValueJoiner {
public:
    void Add(std::string value) {
        ++count_;
        if (count_ == 1) {
            first_ = std::move(value);
            return;
        }
        // The first value joins the list only when a second one arrives, so a lone empty value
        // still comes back as empty text. For "", "a", "b" the result is "a,b".
        if (count_ == 2) {
            joined_ = first_;
        }
        if (value.empty()) return;
        if (!joined_.empty()) joined_.push_back(',');
        joined_.append(value);
    }
    std::optional<std::string> Result() {
        if (count_ == 0) return std::nullopt;
        return count_ == 1 ? std::move(first_) : std::move(joined_);
    }

private:
    int count_ = 0;
    std::string first_, joined_;
};

}  // namespace

std::optional<std::string> HttpContext::Header(std::string_view name) const {
    ValueJoiner values;
    for (const auto& header : Headers)
        if (EqualsIgnoreCase(header.Name, name)) values.Add(header.Value);
    return values.Result();
}

std::optional<std::string> HttpContext::Query(std::string_view key) const {
    ValueJoiner values;
    std::string_view rest = RawQuery;
    // The query is split before anything is decoded, so an encoded "&" or "=" stays inside its
    // value. With key "a", "a=1&&A=2" gives "1,2": the empty pair is skipped.
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        std::string name = PercentDecode(pair.substr(0, eq), false, true);
        if (!EqualsIgnoreCase(name, key)) continue;
        values.Add(eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), false, true));
    }
    return values.Result();
}

void HttpContext::AppendHeader(std::string& out, std::string_view name) const {
    // As Header gives it, without a copy of its own.
    int count = 0;
    for (const auto& header : Headers) count += EqualsIgnoreCase(header.Name, name);
    // Tracks the separator by itself, because out may already hold text from the caller.
    bool first = true;
    for (const auto& header : Headers) {
        if (!EqualsIgnoreCase(header.Name, name)) continue;
        if (count == 1) {
            out.append(header.Value);
            return;
        }
        if (header.Value.empty()) continue;
        if (!first) out.push_back(',');
        out.append(header.Value);
        first = false;
    }
}

void HttpContext::AppendDisplayUrl(std::string& out) const {
    out.append(Scheme).append("://");
    AppendHeader(out, "Host");
    out.append(Path);
    // Tests HasQuery, not the text, so a target that ends in a bare "?" keeps it.
    if (HasQuery) out.append("?").append(RawQuery);
}

std::string HttpContext::DisplayUrl() const {
    std::string url;
    AppendDisplayUrl(url);
    return url;
}

void HttpContext::Complete() noexcept {
    if (!completion_) return;
    // The hook is moved out and the member cleared before the call, so it cannot run twice. The
    // explicit null is needed because a moved-from std::function has an unspecified state. An
    // exception from the hook would end the process, as this is noexcept.
    const CompletionHook hook = std::move(completion_);
    completion_ = nullptr;
    hook(*this);
}

void HttpContext::Reset() {
    Method.clear();
    Scheme = "http";
    Path.clear();
    RawQuery.clear();
    HasQuery = false;
    Headers.clear();
    ClientAddress.reset();
    TraceIdentifier.clear();
    RouteValue.reset();
    Status = 200;
    ResponseHeaders.clear();
    Body.clear();
    File = FileHandle();
    FileLength = 0;
    Aborted = false;
    HasStarted = false;
    BlockingWork = nullptr;
    // A hook still registered here is dropped without running, so Complete must come first.
    completion_ = nullptr;
}

namespace {

constexpr size_t SmallBuffer = 1024;

void Release(std::string& text) {
    // Swaps with an empty string because clear keeps the capacity and shrink_to_fit is only a
    // request. The contents go too, hence the need for Reset beforehand.
    if (text.capacity() > SmallBuffer) std::string().swap(text);
}

}  // namespace

void HttpContext::ReleaseLargeBuffers() {
    Release(Method);
    Release(Path);
    Release(RawQuery);
    Release(TraceIdentifier);
    Release(Body);
    // Reset has emptied the lists; only their room is left.
    if (Headers.capacity() > 16) std::vector<RequestHeader>().swap(Headers);
    if (ResponseHeaders.capacity() > 16) std::vector<std::pair<std::string, std::string>>().swap(ResponseHeaders);
}

}  // namespace Valdrome::Platform
