#pragma once
// A reading position in the text of a date or a time span.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace Valdrome::ValueForms {

class TextCursor {
public:
    explicit TextCursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    bool Next(char expected) const { return at_ < text_.size() && text_[at_] == expected; }

    // Steps over the character when it comes next.
    bool Take(char expected) {
        if (!Next(expected)) return false;
        ++at_;
        return true;
    }

    // Exactly count digits, as a number.
    bool Digits(std::size_t count, int32_t& value) {
        if (text_.size() - at_ < count) return false;
        value = 0;
        for (const std::size_t end = at_ + count; at_ < end; ++at_) {
            if (!IsDigit(text_[at_])) return false;
            value = value * 10 + (text_[at_] - '0');
        }
        return true;
    }

    // One or more digits that fit an unsigned 32-bit number.
    bool Number(uint32_t& value) {
        const std::size_t start = at_;
        uint64_t number = 0;
        for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_) {
            number = number * 10 + static_cast<uint64_t>(text_[at_] - '0');
            if (number > std::numeric_limits<uint32_t>::max()) return false;
        }
        value = static_cast<uint32_t>(number);
        return at_ > start;
    }

    // The digits of a fraction of a second: ticks of 100 ns from the first seven, the rest cut
    // off; gives the number of digits read.
    std::size_t Fraction(int64_t& ticks) {
        const std::size_t start = at_;
        ticks = 0;
        for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_) {
            if (at_ - start < 7) ticks = ticks * 10 + (text_[at_] - '0');
        }
        for (std::size_t digits = at_ - start; digits < 7; ++digits) ticks *= 10;
        return at_ - start;
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace Valdrome::ValueForms
