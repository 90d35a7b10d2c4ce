/*
 * Closes the owned descriptor on destruction or before taking over another's; a negative value
 * means that none is owned.
 */
#include "platform/fs/UniqueFd.hpp"

#include <unistd.h>

namespace Valdrome::Platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace Valdrome::Platform
