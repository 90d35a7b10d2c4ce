#pragma once
// What the event parser does not tell about a JSON string: its length as written and whether it
// holds a surrogate escape without its partner. RFC 8259 allows such an escape and the parser
// refuses it, so the reader hands the parser a copy in which it is written \uFFFD and refuses it
// only in the texts that it reads.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Valdrome::Contracts {

struct EscapedString {
    // Among all strings of the text, member names included, counted from 0.
    std::size_t Ordinal = 0;
    // The bytes between the quotation marks.
    std::size_t Bytes = 0;
    bool LoneSurrogate = false;
};

struct StringEscapes {
    // Only the strings that hold an escape, in the order of the text.
    std::vector<EscapedString> Strings;
    // The text with every lone surrogate escape written \uFFFD, so that each byte keeps its
    // position; empty when the text holds none.
    std::string Mended;
};

// Looks at quotation marks and backslashes only; a text without a backslash costs one search.
// Where the text is no JSON the answer may be wrong from there on, but the parser refuses the
// text at that place or before it.
StringEscapes FindStringEscapes(std::string_view json);

}  // namespace Valdrome::Contracts
