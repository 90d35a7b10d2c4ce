#pragma once
// Texts are UTF-8 in memory. A text or a list that JSON may give as null is optional.
#include <optional>
#include <string>
#include <vector>

namespace Valdrome {

using Text = std::optional<std::string>;
using TextList = std::optional<std::vector<Text>>;

}  // namespace Valdrome
