#pragma once
// The documents that the service endpoints answer.
#include <string>

#include "contracts/DateTime.hpp"
#include "contracts/Records.hpp"

namespace Valdrome::Routes {

class AnswerDocuments {
public:
    // "Valdrome", the build's version and the local time now.
    static DataClasses::ServiceInformation MakeServiceInformation();
    static DataClasses::CommandResult MakeCommandResult(std::string command, bool success = true,
                                                        Text message = std::nullopt);

    // yyyy-MM-ddTHH:mm:ss.fffffff, then the offset as +hh:mm or -hh:mm: always 33 characters.
    static std::string FormatTime(const DateTimeOffset& value);
};

}  // namespace Valdrome::Routes
