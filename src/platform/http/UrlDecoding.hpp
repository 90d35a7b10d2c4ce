#pragma once
// Percent-decoding of request paths and query texts.
#include <string>
#include <string_view>

namespace Valdrome::Platform {

// Decodes %XX escapes; a "%" without two hex digits stays as it is. keepSlash leaves "%2F"
// encoded, so that a decoded path still splits where the client put its separators.
// plusIsSpace reads "+" as a blank (query texts). Escaped bytes that form UTF-8, alone or with
// their neighbours, are decoded; the bytes of a sequence that is not UTF-8 stay as written
// ("%FF" stays those three characters, a raw byte stays that byte).
std::string PercentDecode(std::string_view text, bool keepSlash = false, bool plusIsSpace = false);

}  // namespace Valdrome::Platform
