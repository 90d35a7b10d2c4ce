/*
 * Appends a path to a string byte by byte, looking each byte up in a table built at compile time
 * and writing the others as percent escapes.
 */
#include "access/PathEncoding.hpp"

#include <array>

#include "platform/text/HexDigits.hpp"

namespace Valdrome::Middlewares {

namespace {

constexpr std::array<bool, 256> MakeKept() {
    std::array<bool, 256> kept{};
    for (const char c : std::string_view("!$&'()*+,-./0123456789:;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"))
        kept[static_cast<unsigned char>(c)] = true;
    return kept;
}

constexpr std::array<bool, 256> Kept = MakeKept();

}  // namespace

void AppendPercentEncodedPath(std::string& out, std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        // The length test comes first, so a "%" near the end reads nothing past it. The two digits
        // after a kept "%" pass through the table on the next turns.
        const bool escape = byte == '%' && i + 2 < path.size() && Platform::IsHexDigit(path[i + 1]) &&
                            Platform::IsHexDigit(path[i + 2]);
        if (Kept[byte] || escape) {
            out.push_back(path[i]);
            continue;
        }
        out.append(Platform::PercentEscape(byte).data(), 3);
    }
}

}  // namespace Valdrome::Middlewares
