// Placeholder pass-through until the access filter lands.
#include "access/AuthAndLogMiddleware.hpp"

namespace Valdrome::Middlewares {
AuthAndLogMiddleware::AuthAndLogMiddleware() = default;
void AuthAndLogMiddleware::InvokeAsync(Platform::HttpContext& context, const std::function<void(Platform::HttpContext&)>& next) {
    next(context);
}
}  // namespace Valdrome::Middlewares
