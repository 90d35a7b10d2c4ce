#pragma once
// Reading an open file to its end.
#include <string>

namespace Valdrome::Platform {

// Reads the file from where it stands to its end into content, which it replaces; a file that
// grows meanwhile is read on until it ends. 0, or the errno of the read that failed (content
// then holds nothing).
int ReadWholeFile(int fd, std::string& content);

}  // namespace Valdrome::Platform
