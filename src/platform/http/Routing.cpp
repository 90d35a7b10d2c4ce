/*
 * Puts the group's prefix directly in front of the pattern and registers the result for GET.
 */
#include "platform/http/Routing.hpp"

#include "platform/http/Router.hpp"

namespace Valdrome::Platform {

void RouteBuilder::MapGet(const std::string& pattern, Handler handler) const {
    router_->Add(prefix_ + pattern, "GET", std::move(handler));
}

}  // namespace Valdrome::Platform
