#include "endpoints/BuildVersion.hpp"

namespace Valdrome::Routes {

// Defined in BuildStamp.cpp, which the build writes: the project version, "+" and the commit;
// empty when the build found no git or no commit.
extern const char* const InformationalVersionStamp;

const std::string& BuildVersion::Informational() {
    static const std::string version = *InformationalVersionStamp ? InformationalVersionStamp : "Unknown";
    return version;
}

}  // namespace Valdrome::Routes
