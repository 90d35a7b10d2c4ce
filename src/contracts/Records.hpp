#pragma once
// The shared records: a file's download count, a command's answer, the service information.
#include <cstdint>
#include <string>
#include <utility>

#include "contracts/DateTime.hpp"
#include "contracts/Text.hpp"

namespace Valdrome::DataClasses {

struct DownloadRecord {
    uint64_t Counter = 0;
    DateTimeOffset LastAccess = DateTimeOffset::MinValue();
    friend bool operator==(const DownloadRecord&, const DownloadRecord&) = default;
};

// An immutable value record.
struct CommandResult {
    std::string Command;
    bool Success = true;
    Text Message;
};

struct ServiceInformation {
    Text Name = std::string("Valdrome");
    Text Version;
    Text Time;
};

}  // namespace Valdrome::DataClasses
