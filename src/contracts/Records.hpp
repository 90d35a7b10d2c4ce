#pragma once
// The shared records: a file's download count, a command's answer, the service information.
#include <cstdint>
#include <string>
#include <utility>

#include <boost/describe/class.hpp>

#include "contracts/DateTime.hpp"
#include "contracts/Text.hpp"

namespace Valdrome::DataClasses {

struct DownloadRecord {
    uint64_t Counter = 0;
    DateTimeOffset LastAccess = DateTimeOffset::MinValue();
    friend bool operator==(const DownloadRecord&, const DownloadRecord&) = default;
};
BOOST_DESCRIBE_STRUCT(DownloadRecord, (), (Counter, LastAccess))

// The answer of a command: which one, whether it succeeded, and what it has to say.
struct CommandResult {
    std::string Command;
    bool Success = true;
    Text Message;
};
BOOST_DESCRIBE_STRUCT(CommandResult, (), (Command, Success, Message))

struct ServiceInformation {
    Text Name = std::string("Valdrome");
    Text Version;
    Text Time;
};
BOOST_DESCRIBE_STRUCT(ServiceInformation, (), (Name, Version, Time))

}  // namespace Valdrome::DataClasses
