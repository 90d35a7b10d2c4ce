#pragma once
// The request path as the response line of the api log shows it.
#include <string>
#include <string_view>

namespace Valdrome::Middlewares {

// Keeps the unreserved and sub-delimiter characters, ":", "@", "/" and "%XX" escapes; every
// other byte becomes "%" and two upper-case hex digits (a blank %20, a lone "%" %25).
void AppendPercentEncodedPath(std::string& out, std::string_view path);

}  // namespace Valdrome::Middlewares
