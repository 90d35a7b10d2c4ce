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

void LockWithoutWaiting(int fd, const std::string& path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK) ThrowInUse(path);
    ThrowFileError("Cannot lock", path, errno);
}

// A name is removed only when it still means what the save found there: a file that this save
// holds, or, when held is null, something that is no plain file. The folder's lock keeps two
// saves from clearing the name at once, where the later one could remove the file that the
// earlier one has made meanwhile. Where the folder cannot be locked (NFS locks only what is
// open for writing), the name is cleared without it rather than every save failing.
void RemoveFound(const std::string& path, const struct stat* held) {
    const Platform::UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder && ::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ThrowInUse(path);
    struct stat found{};
    if (!LookAt(path, found)) return;
    if (held != nullptr ? !SameFile(found, *held) : S_ISREG(found.st_mode)) ThrowInUse(path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowFileError("Cannot remove", path, errno);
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

bool LockAndEmpty(int fd, const std::string& path) {
    LockWithoutWaiting(fd, path);
    // The lock may have come only after another save moved this very file into place: then
    // the name now belongs to a newer file or to none, and the file held is not ours to empty.
    struct stat held{};
    struct stat named{};
    if (::fstat(fd, &held) != 0) ThrowFileError("Cannot look at", path, errno);
    if (::lstat(path.c_str(), &named) != 0 || !SameFile(held, named)) ThrowInUse(path);
    // A second name would make the save write into the file it names, the database perhaps.
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1) return false;
    if (::ftruncate(fd, 0) != 0) ThrowFileError("Cannot empty", path, errno);
    return true;
}

TemporaryFileClaim::TemporaryFileClaim(const std::string& path) : path_(path), guard_(path) {
    if (!guard_.Held()) ThrowInUse(path);
    Claim();
}

void TemporaryFileClaim::Claim() {
    struct stat found{};
    // Nothing but a plain file is opened: opening a pipe or a device is an action of its own.
    if (LookAt(path_, found) && !S_ISREG(found.st_mode)) {
        RemoveFound(path_, nullptr);
    } else {
        file_ = Platform::UniqueFd(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file_) ThrowFileError("Cannot create", path_, errno);
        if (LockAndEmpty(file_.Get(), path_)) return;
        struct stat held{};
        if (::fstat(file_.Get(), &held) != 0) ThrowFileError("Cannot look at", path_, errno);
        RemoveFound(path_, &held);
    }
    ClaimAnew();
}

void TemporaryFileClaim::ClaimAnew() {
    file_ = Platform::UniqueFd(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file_) {
        if (errno == EEXIST) ThrowInUse(path_);
        ThrowFileError("Cannot create", path_, errno);
    }
    if (!LockAndEmpty(file_.Get(), path_)) ThrowInUse(path_);
}

}  // namespace Valdrome::Caches
