/*
 * Reads a descriptor to its end into a string sized from what fstat reports. That size is only a
 * hint: the buffer doubles when it is full, and a read of zero bytes is what ends the loop.
 */
#include "platform/fs/ReadWholeFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Valdrome::Platform {

int ReadWholeFile(int fd, std::string& content) {
    constexpr std::size_t MinimumRead = 4096;
    std::size_t expected = 0;
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        expected = static_cast<std::size_t>(info.st_size);
    // One byte beyond the size, so that the read which finds the end needs no more room.
    content.resize(std::max(expected + 1, MinimumRead));
    std::size_t done = 0;
    for (;;) {
        // The length passed to read is never zero, as the buffer starts at 4096 bytes or more; a
        // zero-length read would look like the end.
        if (done == content.size()) content.resize(content.size() * 2);
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            content.clear();
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    content.resize(done);
    return 0;
}

}  // namespace Valdrome::Platform
