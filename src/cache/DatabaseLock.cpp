#include "cache/DatabaseLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

namespace Valdrome::Caches {
namespace {

std::mutex ClaimsLock;
std::set<std::string>& Claims() {
    static std::set<std::string> claims;
    return claims;
}

[[noreturn]] void ThrowInUse(const std::string& path) {
    throw std::runtime_error("The temporary file \"" + path + "\" is in use by another save.");
}

}  // namespace

InProcessClaim::InProcessClaim(const std::string& path)
    : key_(std::filesystem::absolute(path).lexically_normal().string()) {
    const std::lock_guard lock(ClaimsLock);
    held_ = Claims().insert(key_).second;
}

InProcessClaim::~InProcessClaim() {
    if (!held_) return;
    const std::lock_guard lock(ClaimsLock);
    Claims().erase(key_);
}

void LockAndEmpty(int fd, const std::string& path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) ThrowInUse(path);
        ThrowFileError("Cannot lock", path, errno);
    }
    // The lock may have come only after another save moved this very file into place: then
    // the name now belongs to a newer file or to none, and the file held is not ours to empty.
    struct stat held{};
    struct stat named{};
    if (::fstat(fd, &held) != 0) ThrowFileError("Cannot look at", path, errno);
    if (::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev)
        ThrowInUse(path);
    if (::ftruncate(fd, 0) != 0) ThrowFileError("Cannot empty", path, errno);
}

TemporaryFileClaim::TemporaryFileClaim(const std::string& path) : guard_(path) {
    if (!guard_.Held()) ThrowInUse(path);
    file_ = FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!file_.IsOpen()) ThrowFileError("Cannot create", path, errno);
    LockAndEmpty(file_.Get(), path);
}

}  // namespace Valdrome::Caches
