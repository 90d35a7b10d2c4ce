#pragma once
// The bytes of a text file as valid UTF-8: UTF-8 unless a byte-order mark of UTF-8, UTF-16 or
// UTF-32 names the encoding; the mark is dropped and what cannot be decoded becomes U+FFFD.
#include <string>
#include <string_view>

namespace Valdrome::Configs {

std::string DecodeText(std::string_view bytes);

}  // namespace Valdrome::Configs
