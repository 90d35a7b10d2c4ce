// The host's constructor: the settings of the process-wide configuration. Kept apart so that
// code which passes its own configuration does not need the process state.
#include "access/AuthAndLogMiddleware.hpp"
#include "host/Global.hpp"

namespace Valdrome::Middlewares {

AuthAndLogMiddleware::AuthAndLogMiddleware() : AuthAndLogMiddleware(Global::Instance().Config) {}

}  // namespace Valdrome::Middlewares
