#pragma once
// The names that the api log gives HTTP status codes.
#include <optional>
#include <string_view>

namespace Valdrome::Middlewares {

// "OK", "NotFound", ...; nothing for a code without a name (499 among them).
std::optional<std::string_view> StatusName(int code);

}  // namespace Valdrome::Middlewares
