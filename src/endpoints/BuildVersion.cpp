#include "endpoints/BuildVersion.hpp"

#ifndef VALDROME_INFORMATIONAL_VERSION
#define VALDROME_INFORMATIONAL_VERSION ""
#endif

namespace Valdrome::Routes {

const std::string& BuildVersion::Informational() {
    static const std::string version = [] {
        const std::string stamped = VALDROME_INFORMATIONAL_VERSION;
        return stamped.empty() ? std::string("Unknown") : stamped;
    }();
    return version;
}

}  // namespace Valdrome::Routes
