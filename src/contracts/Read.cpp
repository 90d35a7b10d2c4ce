// The reader: Boost.JSON's event parser drives the contract tables. Strict JSON, nesting up to
// 64 levels, member names compared exactly, unknown members skipped with their whole value.
#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <limits>
#include <span>
#include <type_traits>

#include "contracts/Meta.hpp"
#include "contracts/ObjectReading.hpp"
#include "contracts/StringEscapes.hpp"
#include "contracts/ValueForms.hpp"

namespace Valdrome::Contracts {
namespace {

using DataClasses::DownloadRecord;
using RecordMap = OrderedMap<std::optional<DownloadRecord>>;
using ErrorCode = boost::json::error_code;

// The longest time span as written in the file, escapes counted as they stand.
constexpr std::size_t MaxTimeSpanBytes = 156;

const char* Expected(Kind kind) {
    switch (kind) {
        case Kind::Bool: return "true or false";
        case Kind::NullableBool: return "true, false or null";
        case Kind::Int32: return "an integer from -2147483648 to 2147483647";
        case Kind::UInt16: return "an integer from 0 to 65535";
        case Kind::UInt64: return "an integer from 0 to 18446744073709551615";
        case Kind::Text: return "a string or null";
        case Kind::TextList: return "an array of strings or null";
        case Kind::TextListEntry: return "a string or null";
        case Kind::DateTimeOffset: return "a date and time with offset";
        case Kind::TimeSpan: return "a time span";
        case Kind::RecordMap: return "an object of download records or null";
        default: return "an object or null";
    }
}

// A JSON number's text as an integer of type T: digits only, no fraction, no exponent.
template <class T>
bool ParseInteger(std::string_view text, T& value) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if constexpr (std::is_unsigned_v<T>) {
        // Minus zero is zero; every other negative number is out of range.
        if (negative) {
            if (digits.find_first_not_of('0') != std::string_view::npos) return false;
            value = 0;
            return true;
        }
    } else {
        digits = text;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

class Handler {
public:
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    Handler(Place root, std::span<const EscapedString> escaped) : next_(root), escaped_(escaped) {}

    const std::string& Error() const { return error_; }

    bool on_document_begin(ErrorCode&) { return true; }
    bool on_document_end(ErrorCode&) { return true; }

    bool on_object_begin(ErrorCode& ec) {
        if (skipDepth_ != 0) return ++skipDepth_, true;
        const Place place = Next();
        switch (place.Form) {
            case Kind::Skip: skipDepth_ = 1; return true;
            case Kind::Object:
                // An object read replaces the default one whole: a new one with its type's defaults.
                frames_.push_back({place.Form, place.Object->Emplace(place.Target), place.Object, place.Name});
                return true;
            case Kind::RecordMap:
                frames_.push_back({place.Form, &static_cast<std::optional<RecordMap>*>(place.Target)->emplace(), nullptr,
                                   place.Name});
                return true;
            default: return Fail(ec, place, "an object");
        }
    }

    bool on_object_end(std::size_t, ErrorCode&) { return End(); }

    bool on_array_begin(ErrorCode& ec) {
        if (skipDepth_ != 0) return ++skipDepth_, true;
        const Place place = Next();
        if (place.Form == Kind::Skip) return skipDepth_ = 1, true;
        if (place.Form != Kind::TextList) return Fail(ec, place, "an array");
        auto& list = *static_cast<TextList*>(place.Target);
        list.emplace();
        frames_.push_back({Kind::TextListEntry, &*list, nullptr, place.Name});
        return true;
    }

    bool on_array_end(std::size_t, ErrorCode&) { return End(); }

    bool on_key_part(boost::json::string_view part, std::size_t, ErrorCode&) {
        if (skipDepth_ == 0) buffer_.append(part.data(), part.size());
        return true;
    }

    bool on_key(boost::json::string_view last, std::size_t size, ErrorCode& ec) {
        const EscapedString written = Written(size);
        if (skipDepth_ != 0) return true;
        const std::string_view key = Complete(last);
        Place& frame = frames_.back();
        if (written.LoneSurrogate) return Refuse(ec, frame, "a member name holds a lone surrogate escape");
        switch (frame.Form) {
            case Kind::Object: next_ = frame.Object->Find(frame.Target, key); break;
            case Kind::RecordMap: {
                // A key given twice keeps its first position; the value read now replaces the old one.
                auto& value = static_cast<RecordMap*>(frame.Target)->Set(std::string(key), std::nullopt);
                next_ = {Kind::Object, &value, &FormOf<DownloadRecord>(), "record"};
                break;
            }
            default: break;
        }
        buffer_.clear();
        return true;
    }

    bool on_string_part(boost::json::string_view part, std::size_t, ErrorCode&) {
        if (skipDepth_ == 0) buffer_.append(part.data(), part.size());
        return true;
    }

    bool on_string(boost::json::string_view last, std::size_t size, ErrorCode& ec) {
        const EscapedString written = Written(size);
        if (skipDepth_ != 0) return true;
        const Place place = Next();
        if (written.LoneSurrogate && place.Form != Kind::Skip)
            return Refuse(ec, place, "the string holds a lone surrogate escape");
        const std::string_view text = Complete(last);
        bool ok = true;
        switch (place.Form) {
            case Kind::Skip: break;
            case Kind::Text: *static_cast<Text*>(place.Target) = std::string(text); break;
            case Kind::TextListEntry: static_cast<std::vector<Text>*>(place.Target)->emplace_back(std::string(text)); break;
            case Kind::DateTimeOffset: ok = Store(place, ValueForms::ParseDateTimeOffset(text)); break;
            case Kind::TimeSpan:
                ok = written.Bytes <= MaxTimeSpanBytes && Store(place, ValueForms::ParseTimeSpan(text));
                break;
            default: ok = false; break;
        }
        if (!ok) Fail(ec, place, "the string \"" + std::string(text.substr(0, 64)) + (text.size() > 64 ? "...\"" : "\""));
        buffer_.clear();
        return ok;
    }

    bool on_number_part(boost::json::string_view part, ErrorCode&) {
        if (skipDepth_ == 0) buffer_.append(part.data(), part.size());
        return true;
    }
    bool on_int64(int64_t, boost::json::string_view last, ErrorCode& ec) { return Number(last, ec); }
    bool on_uint64(uint64_t, boost::json::string_view last, ErrorCode& ec) { return Number(last, ec); }
    bool on_double(double, boost::json::string_view last, ErrorCode& ec) { return Number(last, ec); }

    bool on_bool(bool value, ErrorCode& ec) {
        if (skipDepth_ != 0) return true;
        const Place place = Next();
        switch (place.Form) {
            case Kind::Skip: return true;
            case Kind::Bool: *static_cast<bool*>(place.Target) = value; return true;
            case Kind::NullableBool: *static_cast<std::optional<bool>*>(place.Target) = value; return true;
            default: return Fail(ec, place, value ? "true" : "false");
        }
    }

    bool on_null(ErrorCode& ec) {
        if (skipDepth_ != 0) return true;
        const Place place = Next();
        switch (place.Form) {
            case Kind::Skip: return true;
            case Kind::NullableBool: static_cast<std::optional<bool>*>(place.Target)->reset(); return true;
            case Kind::Text: static_cast<Text*>(place.Target)->reset(); return true;
            case Kind::TextList: static_cast<TextList*>(place.Target)->reset(); return true;
            case Kind::TextListEntry: static_cast<std::vector<Text>*>(place.Target)->emplace_back(); return true;
            case Kind::Object: place.Object->Reset(place.Target); return true;
            case Kind::RecordMap: static_cast<std::optional<RecordMap>*>(place.Target)->reset(); return true;
            default: return Fail(ec, place, "null");
        }
    }

    bool on_comment_part(boost::json::string_view, ErrorCode&) { return true; }
    bool on_comment(boost::json::string_view, ErrorCode&) { return true; }

private:
    // The string that just ended, as written: every string counts, skipped ones too, so that the
    // strings that hold escapes are found by their place in the text.
    EscapedString Written(std::size_t size) {
        const std::size_t ordinal = strings_++;
        if (nextEscaped_ == escaped_.size() || escaped_[nextEscaped_].Ordinal != ordinal) return {ordinal, size, false};
        return escaped_[nextEscaped_++];
    }

    // Where the value that starts now goes: the next entry of the list being read, else the
    // place named by the last key (or the root).
    Place Next() const {
        if (!frames_.empty() && frames_.back().Form == Kind::TextListEntry) return frames_.back();
        return next_;
    }

    // A value's text may come in parts; the last part completes it.
    std::string_view Complete(boost::json::string_view last) {
        if (buffer_.empty()) return {last.data(), last.size()};
        buffer_.append(last.data(), last.size());
        return buffer_;
    }

    bool End() {
        if (skipDepth_ != 0) {
            --skipDepth_;
        } else {
            frames_.pop_back();
        }
        return true;
    }

    template <class T>
    bool Store(const Place& place, const std::optional<T>& value) {
        if (!value) return false;
        *static_cast<T*>(place.Target) = *value;
        return true;
    }

    bool Number(boost::json::string_view last, ErrorCode& ec) {
        if (skipDepth_ != 0) return true;
        const Place place = Next();
        const std::string_view text = Complete(last);
        bool ok;
        switch (place.Form) {
            case Kind::Skip: ok = true; break;
            case Kind::Int32: ok = ParseInteger(text, *static_cast<int32_t*>(place.Target)); break;
            case Kind::UInt16: ok = ParseInteger(text, *static_cast<uint16_t*>(place.Target)); break;
            case Kind::UInt64: ok = ParseInteger(text, *static_cast<uint64_t*>(place.Target)); break;
            default: ok = false; break;
        }
        if (!ok) Fail(ec, place, "the number " + std::string(text));
        buffer_.clear();
        return ok;
    }

    bool Fail(ErrorCode& ec, const Place& place, const std::string& found) {
        return Refuse(ec, place, std::string("expected ") + Expected(place.Form) + ", found " + found);
    }

    bool Refuse(ErrorCode& ec, const Place& place, const std::string& why) {
        const std::string_view name = place.Name.empty() ? std::string_view("the root") : place.Name;
        error_ = std::string(name) + ": " + why;
        ec = boost::json::error::syntax;
        return false;
    }

    Place next_;
    std::span<const EscapedString> escaped_;
    std::size_t nextEscaped_ = 0;
    // The strings, member names included, that the parser has reported so far.
    std::size_t strings_ = 0;
    std::vector<Place> frames_;
    // Levels inside a value that is skipped; 0 when none is.
    std::size_t skipDepth_ = 0;
    // The parts of a key, string or number that arrived so far.
    std::string buffer_;
    std::string error_;
};

}  // namespace

void ReadInto(std::string_view utf8, const Place& root) {
    // A UTF-8 byte-order mark at the start is no part of the text.
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    const StringEscapes escapes = FindStringEscapes(utf8);
    const std::string_view text = escapes.Mended.empty() ? utf8 : std::string_view(escapes.Mended);
    boost::json::parse_options options;
    options.max_depth = 64;
    boost::json::basic_parser<Handler> parser(options, root, escapes.Strings);
    ErrorCode ec;
    const std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
    if (ec) {
        const std::string& error = parser.handler().Error();
        throw JsonError(error.empty() ? ec.message() : error, consumed);
    }
    // The parser stops after the value; only white space may follow it.
    const std::size_t rest = utf8.find_first_not_of(" \t\r\n", consumed);
    if (rest != std::string_view::npos) throw JsonError("more text after the JSON value", rest);
}

}  // namespace Valdrome::Contracts

namespace Valdrome {

std::optional<Contracts::RecordMap> Meta::ReadDownloadRecords(std::string_view utf8) {
    std::optional<Contracts::RecordMap> result;
    Contracts::ReadInto(utf8, {Contracts::Kind::RecordMap, &result, nullptr, {}});
    return result;
}

}  // namespace Valdrome
