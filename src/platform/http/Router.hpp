#pragma once
// The endpoint table: chooses the endpoint for a method and a raw path.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/Routing.hpp"

namespace Valdrome::Platform {

struct RouteMatch {
    enum class Kind { Endpoint, NotFound, MethodNotAllowed };
    Kind Outcome = Kind::NotFound;
    const Handler* Target = nullptr;         // the chosen endpoint's handler
    std::optional<std::string> RouteValue;   // the parameter segment, fully decoded
    std::string Allow;                       // for 405: the methods of the path, "GET"
};

class Router {
public:
    // pattern: "/" or literal segments and at most one "{name}" segment, prefix included.
    void Add(std::string_view pattern, std::string method, Handler handler);
    // Literal segments match in any letter case, one trailing "/" is ignored, an empty segment
    // matches nothing, a literal segment wins over the parameter at the first place they differ.
    RouteMatch Match(std::string_view method, std::string_view rawPath) const;

private:
    struct Segment {
        bool IsParameter = false;
        std::string Literal;  // lower case
    };
    struct Endpoint {
        std::vector<Segment> Segments;
        std::string Method;
        Handler Target;
    };
    std::vector<Endpoint> endpoints_;
};

// Removes "." and ".." segments of a raw path as RFC 3986 does; the result begins with "/".
std::string RemoveDotSegments(std::string_view path);

}  // namespace Valdrome::Platform
