/*
 * Converts between Unix seconds and HTTP date text, with a count of days since 0001-01-01 in
 * between. Format splits the time into a day and a second of that day and writes the fields into a
 * stack buffer. Parse tries the three forms in turn, each with a fresh Reader whose failure
 * sticks, so a form can list its steps and ask for success once at the end. The forms check only
 * the shape of the text; Parse checks the ranges afterwards, before it computes the days.
 */
#include "platform/text/HttpDate.hpp"

#include <array>

#include "platform/text/AsciiCase.hpp"
#include "platform/text/Blanks.hpp"
#include "platform/time/CivilDate.hpp"

namespace Valdrome::Platform {

namespace {

constexpr std::array<std::string_view, 7> ShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> LongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int64_t SecondsPerDay = 86'400;
constexpr int64_t EpochDays = CivilDate::ToDays(1970, 1, 1);

// Days since 0001-01-01 of the Unix time, rounding down.
int64_t DaysOf(int64_t unixSeconds) {
    // Division truncates toward zero, so a negative remainder takes off one more day: -1 gives 0 -
    // 1, the day before the epoch, while -86400 has no remainder and gives -1 as it is.
    return EpochDays + unixSeconds / SecondsPerDay - (unixSeconds % SecondsPerDay < 0);
}

// 0 for Sunday; 0001-01-01 was a Monday.
int WeekDay(int64_t days) { return static_cast<int>(((days + 1) % 7 + 7) % 7); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return ToLowerAscii(c) >= 'a' && ToLowerAscii(c) <= 'z'; }

// Reads the text from left to right; every step fails once a step has failed.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == text_.size(); }

    void Literal(std::string_view expected) {
        // pos_ does not pass the end of the text, so substr cannot throw; when too little text is
        // left, the shorter piece fails the comparison.
        if (ok_ && text_.substr(pos_, expected.size()) == expected)
            pos_ += expected.size();
        else
            ok_ = false;
    }

    // Exactly count digits.
    int Digits(std::size_t count) {
        // The callers ask for at most four digits, so value cannot overflow.
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!ok_ || pos_ >= text_.size() || !IsDigit(text_[pos_])) {
                ok_ = false;
                return 0;
            }
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }

    // One of the words, letter case ignored; its index.
    template <std::size_t N>
    int Word(const std::array<std::string_view, N>& words) {
        // Takes the whole run of letters before comparing, so "Sunday" does not pass for "Sun" and
        // RFC 850 text fails in the other forms at its first word.
        std::size_t end = pos_;
        while (end < text_.size() && IsLetter(text_[end])) ++end;
        const std::string_view word = text_.substr(pos_, end - pos_);
        for (std::size_t i = 0; ok_ && i < N; ++i)
            if (EqualsIgnoreCase(word, words[i])) {
                pos_ = end;
                return static_cast<int>(i);
            }
        ok_ = false;
        return 0;
    }

    void Gmt() {
        if (ok_ && EqualsIgnoreCase(text_.substr(pos_, 3), "GMT"))
            pos_ += 3;
        else
            ok_ = false;
    }

    // Looks ahead without moving or failing, so that a form can choose between two ways to go on.
    bool Peek(char c) const { return ok_ && pos_ < text_.size() && text_[pos_] == c; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

struct Parts {
    int64_t Year = 0;
    int Month = 0;  // 0-11 while reading
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

void ReadTime(Reader& r, Parts& p) {
    p.Hour = r.Digits(2);
    r.Literal(":");
    p.Minute = r.Digits(2);
    r.Literal(":");
    p.Second = r.Digits(2);
}

// Day name ", " day separator month separator year " " time " GMT": both forms that end in GMT.
template <std::size_t N>
bool ReadGmtForm(std::string_view text, const std::array<std::string_view, N>& days, std::string_view separator,
                 std::size_t yearDigits, Parts& p) {
    Reader r(text);
    // The name must be in the table, but its index is dropped: it is not compared with the day
    // that the date falls on.
    r.Word(days);
    r.Literal(", ");
    p.Day = r.Digits(2);
    r.Literal(separator);
    p.Month = r.Word(Months);
    r.Literal(separator);
    p.Year = r.Digits(yearDigits);
    r.Literal(" ");
    ReadTime(r, p);
    r.Literal(" ");
    r.Gmt();
    return r.Ok() && r.AtEnd();
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool ReadImfFixdate(std::string_view text, Parts& p) { return ReadGmtForm(text, ShortDays, " ", 4, p); }

// "Sunday, 06-Nov-94 08:49:37 GMT"
bool ReadRfc850(std::string_view text, int64_t nowYear, Parts& p) {
    if (!ReadGmtForm(text, LongDays, "-", 2, p)) return false;
    // The digits first get the century of now. With 2025 as nowYear, "94" becomes 2094, which is
    // beyond 2075 and drops to 1994, while "30" stays 2030.
    p.Year += nowYear / 100 * 100;
    if (p.Year > nowYear + 50) p.Year -= 100;
    return true;
}

// "Sun Nov  6 08:49:37 1994" (the day space-padded or with two digits)
bool ReadAsctime(std::string_view text, Parts& p) {
    Reader r(text);
    r.Word(ShortDays);
    r.Literal(" ");
    p.Month = r.Word(Months);
    r.Literal(" ");
    // The blank after the month is already read, so another one here is padding and a single digit
    // must follow.
    if (r.Peek(' ')) {
        r.Literal(" ");
        p.Day = r.Digits(1);
    } else {
        p.Day = r.Digits(2);
    }
    r.Literal(" ");
    ReadTime(r, p);
    r.Literal(" ");
    p.Year = r.Digits(4);
    return r.Ok() && r.AtEnd();
}

// Writes value in decimal, with zeros in front to the width.
char* WriteDigits(char* out, uint64_t value, int width) {
    // Twenty digits are enough for the largest uint64_t. They are collected from the lowest up and
    // copied out in reverse; the do loop gives 0 its one digit.
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // A value longer than width is written in full, not cut.
    for (int i = count; i < width; ++i) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

char* WriteWord(char* out, std::string_view word) {
    for (const char c : word) *out++ = c;
    return out;
}

}  // namespace

std::string HttpDate::Format(int64_t unixSeconds) {
    // Every answer carries one: written by hand, not through a format string.
    const int64_t days = DaysOf(unixSeconds);
    // Not negative, as DaysOf rounds down: for -1 the day is one before the epoch, and -1 + 86400
    // = 86399 is written as 23:59:59.
    const auto secondOfDay = static_cast<uint64_t>(unixSeconds - (days - EpochDays) * SecondsPerDay);
    const CivilDate::Date date = CivilDate::FromDays(days);
    // Enough even for a minus sign and a year of twenty digits, which make 46 characters.
    char text[48];
    char* out = WriteWord(text, ShortDays[static_cast<std::size_t>(WeekDay(days))]);
    out = WriteWord(out, ", ");
    out = WriteDigits(out, static_cast<uint64_t>(date.Day), 2);
    *out++ = ' ';
    out = WriteWord(out, Months[static_cast<std::size_t>(date.Month - 1)]);
    *out++ = ' ';
    if (date.Year < 0) *out++ = '-';
    // Negated as an unsigned number, because the lowest signed value has no positive counterpart.
    out = WriteDigits(out, date.Year < 0 ? 0 - static_cast<uint64_t>(date.Year) : static_cast<uint64_t>(date.Year), 4);
    *out++ = ' ';
    out = WriteDigits(out, secondOfDay / 3600, 2);
    *out++ = ':';
    out = WriteDigits(out, secondOfDay / 60 % 60, 2);
    *out++ = ':';
    out = WriteDigits(out, secondOfDay % 60, 2);
    out = WriteWord(out, " GMT");
    return std::string(text, out);
}

std::optional<int64_t> HttpDate::Parse(std::string_view text, int64_t now) {
    text = TrimBlanks(text);
    const int64_t nowYear = CivilDate::FromDays(DaysOf(now)).Year;
    Parts p;
    // A failed form may leave values in p; that does no harm, since the form that succeeds assigns
    // all six fields.
    if (!ReadImfFixdate(text, p) && !ReadRfc850(text, nowYear, p) && !ReadAsctime(text, p)) return std::nullopt;
    const int month = p.Month + 1;
    // The month needs no test, as it comes from an index into Months. The year is tested first, so
    // DaysInMonth is not asked about year 0. A leap second, ":60", is refused.
    if (p.Year < 1 || p.Day < 1 || p.Day > CivilDate::DaysInMonth(p.Year, month) || p.Hour > 23 || p.Minute > 59 ||
        p.Second > 59)
        return std::nullopt;
    const int64_t days = CivilDate::ToDays(static_cast<int32_t>(p.Year), month, p.Day) - EpochDays;
    // For "Sun, 06 Nov 1994 08:49:37 GMT" days is 9075, and 9075 * 86400 + 31777 = 784111777.
    return days * SecondsPerDay + p.Hour * 3600 + p.Minute * 60 + p.Second;
}

}  // namespace Valdrome::Platform
