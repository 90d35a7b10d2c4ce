#pragma once
// What a download request asks for: the product name and the optional version and variant.
#include <string>

#include "contracts/Text.hpp"
#include "platform/http/HttpContext.hpp"

namespace Valdrome::Routes {

struct FileRequest {
    std::string File;  // the route value "file"
    Text Version;      // query "v"
    Text Variant;      // query "a"

    // Query keys in any letter case, values URL-decoded; a repeated key gives its non-empty
    // values joined with ","; an empty value or a bare key the empty text; none: null.
    static FileRequest Bind(const Platform::HttpContext& context);
};

}  // namespace Valdrome::Routes
