// Placeholder registrations until the endpoints land.
#include "endpoints/CommandRoute.hpp"
#include "endpoints/FileRoute.hpp"
#include "endpoints/RootRoute.hpp"
#include "endpoints/StatusRoute.hpp"

namespace Valdrome::Routes {
void RootRoute::MapRootRoute(const Platform::RouteBuilder&) {}
void CommandRoute::MapCommandRoute(const Platform::RouteBuilder&) {}
void StatusRoute::MapStatusRoute(const Platform::RouteBuilder&) {}
void FileRoute::MapFileRoute(const Platform::RouteBuilder&) {}
}  // namespace Valdrome::Routes
