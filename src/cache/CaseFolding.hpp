#pragma once
// Letter case removed for comparing names: simple Unicode case folding, the same on every
// machine whatever its locale.
#include <string>
#include <string_view>

namespace Valdrome::Caches {

// Each code point replaced by its simple case folding; bytes that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view text);

}  // namespace Valdrome::Caches
