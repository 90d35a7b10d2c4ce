#pragma once
// Route registration: GET endpoints on the application or on a route group.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/HttpContext.hpp"
#include "platform/http/Results.hpp"

namespace Valdrome::Platform {

class Router;

using Handler = std::function<ResultPtr(HttpContext&)>;

// The application itself, or a group whose prefix goes in front of every pattern.
class RouteBuilder {
public:
    RouteBuilder(Router& router, std::string prefix) : router_(&router), prefix_(std::move(prefix)) {}
    RouteBuilder MapGroup(const std::string& prefix) const { return RouteBuilder(*router_, prefix_ + prefix); }
    // pattern: literal segments ("/flush"), or the one parameter segment "/{file}".
    void MapGet(const std::string& pattern, Handler handler) const;

private:
    Router* router_;
    std::string prefix_;
};

// A stage of the pipeline: does its work and calls next to run the rest.
class IMiddleware {
public:
    virtual ~IMiddleware() = default;
    virtual void InvokeAsync(HttpContext& context, const std::function<void(HttpContext&)>& next) = 0;
};

}  // namespace Valdrome::Platform
