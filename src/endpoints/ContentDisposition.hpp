#pragma once
// The Content-Disposition header of a download.
#include <string>
#include <string_view>

namespace Valdrome::Routes {

class ContentDisposition {
public:
    // attachment; filename=<name>; filename*=UTF-8''<name>
    // "filename" has every character outside printable ASCII replaced by "_" and is quoted
    // (backslash and quote escaped) unless it is a plain token; "filename*" carries the UTF-8
    // bytes with every byte outside RFC 8187's attr-char percent-encoded.
    static std::string Attachment(std::string_view downloadName);

    // The two parameter values on their own.
    static std::string FileNameParameter(std::string_view downloadName);
    static std::string ExtendedFileNameParameter(std::string_view downloadName);
};

}  // namespace Valdrome::Routes
