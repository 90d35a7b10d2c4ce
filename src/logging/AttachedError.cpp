#include "logging/AttachedError.hpp"

#include <string_view>

#include "platform/text/TypeName.hpp"

namespace Valdrome::Utilities {
namespace {

thread_local const std::string* current = nullptr;

std::string KindOf(const std::exception& error) {
    std::string kind = Platform::TypeNameOf(error);
    // std::throw_with_nested wraps the thrown type; the wrapper is no part of the error's kind.
    constexpr std::string_view Wrapper = "std::_Nested_exception<";
    if (kind.starts_with(Wrapper) && kind.ends_with('>')) kind = kind.substr(Wrapper.size(), kind.size() - Wrapper.size() - 1);
    return kind;
}

void Describe(const std::exception& error, std::string& out) {
    out += KindOf(error);
    out += ": ";
    out += error.what();
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        out += " ---> ";
        Describe(inner, out);
    } catch (...) {
        out += " ---> unknown error";
    }
}

}  // namespace

AttachedError::AttachedError(std::string text) : text_(std::move(text)), previous_(current) { current = &text_; }

AttachedError::~AttachedError() { current = previous_; }

std::string_view AttachedError::Current() { return current ? std::string_view(*current) : std::string_view(); }

std::string DescribeError(const std::exception& error) {
    std::string out;
    Describe(error, out);
    return out;
}

}  // namespace Valdrome::Utilities
