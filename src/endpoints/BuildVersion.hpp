#pragma once
// The program's informational version, stamped in by the build.
#include <string>

namespace Valdrome::Routes {

class BuildVersion {
public:
    // The project version, "+" and the source's commit; "Unknown" when the build has none.
    static const std::string& Informational();
};

}  // namespace Valdrome::Routes
