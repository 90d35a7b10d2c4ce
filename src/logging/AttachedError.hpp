#pragma once
// The text of an error attached to the entry that this thread is logging, for error.log.
// Loggers call their sinks on the logging thread, so a thread-local slot carries it there.
#include <exception>
#include <string>
#include <string_view>

namespace Valdrome::Utilities {

// Attaches an error text for the lifetime of the object (one log call).
class AttachedError {
public:
    explicit AttachedError(std::string text);
    ~AttachedError();
    AttachedError(const AttachedError&) = delete;
    AttachedError& operator=(const AttachedError&) = delete;

    // The text attached on this thread; empty when none.
    static std::string_view Current();

private:
    std::string text_;
    const std::string* previous_;
};

// Kind and message of an error, then " ---> " and each nested error in turn.
std::string DescribeError(const std::exception& error);

}  // namespace Valdrome::Utilities
