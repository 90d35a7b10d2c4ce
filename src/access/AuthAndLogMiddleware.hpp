#pragma once
// Logs every request and answer, drops probing paths and black-listed clients, and keeps the
// command and status paths for white-listed clients.
#include "platform/http/Routing.hpp"

namespace Valdrome::Middlewares {

class AuthAndLogMiddleware : public Platform::IMiddleware {
public:
    // Built once, when the host builds its pipeline (after Global exists). Throws on a bad list.
    AuthAndLogMiddleware();
    void InvokeAsync(Platform::HttpContext& context, const std::function<void(Platform::HttpContext&)>& next) override;
};

}  // namespace Valdrome::Middlewares
