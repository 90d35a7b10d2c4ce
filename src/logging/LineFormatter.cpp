#include "logging/LineFormatter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "logging/AttachedError.hpp"
#include "platform/text/HexDigits.hpp"

namespace Valdrome::Utilities {
namespace {

constexpr std::string_view LineEnd = "\r\n";

// How many bytes from text[at] on are written as %XX: the C0 controls but TAB, DEL, the C1
// controls U+0080 to U+009F and the separators U+2028 and U+2029, which some readers take as line
// ends. Their lead bytes never continue another sequence, so the bytes alone tell them.
std::size_t EscapedLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned char c = byte(at);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return 1;
    if (c == 0xC2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) return 2;
    if (c == 0xE2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) return 3;
    return 0;
}

// Whether any of the eight bytes is below 0x20 (TAB included), DEL or not ASCII: almost no message
// has one, so the byte-wise look is skipped for most of the text.
bool AnyNotPrintable(const char* eight) {
    std::uint64_t word;
    std::memcpy(&word, eight, sizeof word);
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t High = 0x8080808080808080ULL;
    // Sums within the low seven bits of each byte, so that no carry crosses into the next byte: the
    // high bit of a byte of del is set where those bits are 0x7F, of printable where they are 0x20 or more.
    const std::uint64_t low = word & ~High;
    const std::uint64_t del = low + Ones;
    const std::uint64_t printable = low + 0x60 * Ones;
    return ((word | del | ~printable) & High) != 0;
}

void Append(spdlog::memory_buf_t& dest, std::string_view text) { dest.append(text.data(), text.data() + text.size()); }

}  // namespace

LineFormatter::LineFormatter(bool withErrorText) : withErrorText_(withErrorText) {}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const { return std::make_unique<LineFormatter>(withErrorText_); }

std::string_view LineFormatter::LevelName(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return "TRACE";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARN";
        case spdlog::level::err: return "ERROR";
        case spdlog::level::critical: return "FATAL";
        default: return "OFF";
    }
}

void LineFormatter::AppendOneLine(std::string_view text, spdlog::memory_buf_t& dest) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        while (i + 8 <= text.size() && !AnyNotPrintable(text.data() + i)) i += 8;
        if (i == text.size()) break;
        const std::size_t length = EscapedLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        Append(dest, text.substr(start, i - start));
        for (const std::size_t end = i + length; i < end; ++i) {
            const auto escaped = Platform::PercentEscape(static_cast<unsigned char>(text[i]));
            Append(dest, std::string_view(escaped.data(), escaped.size()));
        }
        start = i;
    }
    Append(dest, text.substr(start));
}

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    Format(msg, dest, withErrorText_, clock_);
}

void LineFormatter::Format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest, bool withErrorText,
                           LocalClock& clock) {
    const auto& stamp = clock.At(msg.time);
    const auto sinceSecond = msg.time - std::chrono::floor<std::chrono::seconds>(msg.time);
    const auto tenThousandths = std::chrono::duration_cast<std::chrono::microseconds>(sinceSecond).count() / 100;
    char head[16] = {'['};
    std::copy(std::begin(stamp.Clock), std::end(stamp.Clock), head + 1);
    head[9] = '.';
    for (int i = 3, value = static_cast<int>(tenThousandths); i >= 0; --i, value /= 10)
        head[10 + i] = static_cast<char>('0' + value % 10);
    head[14] = ']';
    head[15] = ' ';
    Append(dest, std::string_view(head, sizeof head));
    Append(dest, LevelName(msg.level));
    dest.push_back('\t');
    AppendOneLine(std::string_view(msg.payload.data(), msg.payload.size()), dest);
    if (withErrorText) {
        dest.push_back('\t');
        AppendOneLine(AttachedError::Current(), dest);
    }
    Append(dest, LineEnd);
}

}  // namespace Valdrome::Utilities
