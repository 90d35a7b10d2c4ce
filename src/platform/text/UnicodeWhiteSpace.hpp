#pragma once
// White space by Unicode's rules (the White_Space property), in UTF-8 text.
#include <string_view>

namespace Valdrome::Platform {

bool IsUnicodeWhiteSpace(char32_t codePoint);
// Leading and trailing white space removed; a broken sequence is no white space.
std::string_view TrimUnicodeWhiteSpace(std::string_view text);
// Empty, or white space only.
bool IsUnicodeWhiteSpaceOnly(std::string_view text);

}  // namespace Valdrome::Platform
