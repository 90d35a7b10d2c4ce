#include "access/PathEncoding.hpp"

#include <array>

namespace Valdrome::Middlewares {

namespace {

constexpr std::array<bool, 256> MakeKept() {
    std::array<bool, 256> kept{};
    for (const char c : std::string_view("!$&'()*+,-./0123456789:;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"))
        kept[static_cast<unsigned char>(c)] = true;
    return kept;
}

constexpr std::array<bool, 256> Kept = MakeKept();

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

void AppendPercentEncodedPath(std::string& out, std::string_view path) {
    constexpr std::string_view Hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        const bool escape = byte == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2]);
        if (Kept[byte] || escape) {
            out.push_back(path[i]);
            continue;
        }
        out.push_back('%');
        out.push_back(Hex[byte >> 4]);
        out.push_back(Hex[byte & 0xF]);
    }
}

}  // namespace Valdrome::Middlewares
