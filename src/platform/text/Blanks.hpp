#pragma once
// HTTP's optional white space: blanks and tabs.
#include <string_view>

namespace Valdrome::Platform {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Without the blanks and tabs at either end.
constexpr std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace Valdrome::Platform
