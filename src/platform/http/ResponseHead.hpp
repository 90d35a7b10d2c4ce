#pragma once
// The status line and header block of an answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/HttpContext.hpp"

namespace Valdrome::Platform {

std::string_view ReasonPhrase(int status);
// No body and no Content-Length: 1xx, 204, 304.
bool StatusHasNoBody(int status);
// "Sun, 06 Nov 1994 08:49:37 GMT" for now; made once a second per thread.
std::string_view CurrentHttpDate();
// False when a name is not a token or a value holds CR, LF or NUL (an answer split in two).
bool ResponseHeadersValid(const HttpContext& context);

// Appends status line, the context's headers, Date, Content-Length (unless given or bodyless),
// the Connection header when the connection is not kept as HTTP/1.1 would, and the blank line.
void WriteResponseHead(std::string& out, const HttpContext& context, uint64_t bodyLength,
                       bool keepAlive, bool http10);

}  // namespace Valdrome::Platform
