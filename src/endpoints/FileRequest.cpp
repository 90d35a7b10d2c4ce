#include "endpoints/FileRequest.hpp"

namespace Valdrome::Routes {

FileRequest FileRequest::Bind(const Platform::HttpContext& context) {
    return FileRequest{context.RouteValue.value_or(std::string()), context.Query("v"), context.Query("a")};
}

}  // namespace Valdrome::Routes
