#include "platform/http/Router.hpp"

#include <algorithm>

#include <boost/container/small_vector.hpp>

#include "platform/http/UrlDecoding.hpp"
#include "platform/text/AsciiCase.hpp"

namespace Valdrome::Platform {
namespace {

// Most paths have a few segments: those stay on the stack.
using Segments = boost::container::small_vector<std::string_view, 8>;

// The segments after the leading "/"; one trailing "/" dropped; "/" alone has none.
Segments SplitPath(std::string_view path) {
    Segments segments;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    else if (path.empty()) return segments;
    for (;;) {
        auto slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

}  // namespace

void Router::Add(std::string_view pattern, std::string method, Handler handler) {
    Endpoint endpoint;
    for (auto segment : SplitPath(pattern)) {
        Segment s;
        s.IsParameter = segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
        if (!s.IsParameter) s.Literal = ToLowerAscii(segment);
        endpoint.Segments.push_back(std::move(s));
    }
    endpoint.Method = std::move(method);
    endpoint.Target = std::move(handler);
    endpoints_.push_back(std::move(endpoint));
}

RouteMatch Router::Match(std::string_view method, std::string_view rawPath) const {
    RouteMatch match;
    // "/x/" was cut to "x"; "//" leaves one empty segment, which matches nothing.
    auto raw = SplitPath(rawPath);
    // Segments are decoded only when the path holds an escape; most paths have none.
    const bool escaped = rawPath.find('%') != std::string_view::npos;
    std::vector<std::string> decodedStore;
    if (escaped)
        for (auto segment : raw) decodedStore.push_back(PercentDecode(segment));
    auto decoded = [&](size_t i) -> std::string_view { return escaped ? std::string_view(decodedStore[i]) : raw[i]; };

    const Endpoint* best = nullptr;
    bool pathMatched = false;
    for (const auto& endpoint : endpoints_) {
        if (endpoint.Segments.size() != raw.size()) continue;
        bool ok = true;
        for (size_t i = 0; ok && i < raw.size(); ++i) {
            const auto& segment = endpoint.Segments[i];
            ok = !raw[i].empty() && (segment.IsParameter || EqualsIgnoreCase(decoded(i), segment.Literal));
        }
        if (!ok) continue;
        pathMatched = true;
        if (endpoint.Method != method) {
            if (match.Allow.find(endpoint.Method) == std::string::npos)
                match.Allow += (match.Allow.empty() ? "" : ", ") + endpoint.Method;
            continue;
        }
        if (!best) {
            best = &endpoint;
            continue;
        }
        // The first place where the two differ decides: a literal beats the parameter.
        for (size_t i = 0; i < raw.size(); ++i) {
            bool a = endpoint.Segments[i].IsParameter, b = best->Segments[i].IsParameter;
            if (a != b) {
                if (!a) best = &endpoint;
                break;
            }
        }
    }
    if (best) {
        match.Outcome = RouteMatch::Kind::Endpoint;
        match.Target = &best->Target;
        match.Allow.clear();
        for (size_t i = 0; i < raw.size(); ++i)
            if (best->Segments[i].IsParameter) match.RouteValue = std::string(decoded(i));
    } else {
        match.Outcome = pathMatched ? RouteMatch::Kind::MethodNotAllowed : RouteMatch::Kind::NotFound;
    }
    return match;
}

std::string RemoveDotSegments(std::string_view path) {
    if (path.find("/.") == std::string_view::npos) return std::string(path);
    std::vector<std::string_view> kept;
    bool trailingSlash = false;
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    for (;;) {
        auto slash = rest.find('/');
        auto segment = rest.substr(0, slash);
        bool last = slash == std::string_view::npos;
        if (segment == ".") {
            trailingSlash = last;
        } else if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            trailingSlash = last;
        } else {
            kept.push_back(segment);
            trailingSlash = false;
        }
        if (last) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (auto segment : kept) out.append("/").append(segment);
    if (out.empty() || trailingSlash) out.push_back('/');
    return out;
}

}  // namespace Valdrome::Platform
