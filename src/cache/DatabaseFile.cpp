/*
 * Wraps the POSIX calls from which loading and saving a database are built. Failures leave through
 * ThrowFileError as a std::system_error carrying errno, while expected outcomes, such as a missing
 * file or a file system without hard links, come back as false. The move that must not replace
 * anything tries the strictest call first and falls back step by step.
 */
#include "cache/DatabaseFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/fs/ReadWholeFile.hpp"
#include "platform/fs/UniqueFd.hpp"

namespace Valdrome::Caches {

using Platform::UniqueFd;

// Callers pass errno as an argument, so it is read before the string work here can change it.
void ThrowFileError(std::string_view action, const std::string& path, int error) {
    std::string what(action);
    what += " \"" + path + "\"";
    throw std::system_error(error, std::generic_category(), what);
}

namespace {

UniqueFd OpenOrThrow(const std::string& path, int flags, mode_t mode, std::string_view action) {
    UniqueFd file(::open(path.c_str(), flags | O_CLOEXEC, mode));
    if (!file) ThrowFileError(action, path, errno);
    return file;
}

// Errors that say a hard link cannot be made here, so that callers take another route. EMLINK
// counts too: the file already has as many names as the file system allows.
bool LinkUnsupported(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS ||
           error == EXDEV;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Left empty, the folder would turn the "/tmp" that WriteDatabase appends into a path at the
    // root.
    return folder.empty() ? std::string(".") : folder;
}

bool TryReadFile(const std::string& path, std::string& content) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) return false;
        ThrowFileError("Cannot open", path, errno);
    }
    if (const int error = Platform::ReadWholeFile(file.Get(), content)) ThrowFileError("Cannot read", path, error);
    return true;
}

void WriteAll(int fd, std::string_view data, const std::string& path) {
    // A write may take fewer bytes than offered; the rest goes out on the next turn. EINTR means
    // that nothing was written, so the same bytes are offered again.
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("Cannot write", path, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WriteWholeFile(int fd, std::string_view data, const std::string& path) {
    if (::ftruncate(fd, 0) != 0) ThrowFileError("Cannot empty", path, errno);
    // Truncating leaves the file offset where it was. Without the seek, a second write through the
    // same descriptor would start with a gap of zero bytes.
    if (::lseek(fd, 0, SEEK_SET) != 0) ThrowFileError("Cannot write", path, errno);
    WriteAll(fd, data, path);
    SyncFile(fd, path);
}

void SyncFile(int fd, const std::string& path) {
    if (::fsync(fd) != 0) ThrowFileError("Cannot flush", path, errno);
}

void SyncFolder(const std::string& folder) {
    const UniqueFd dir = OpenOrThrow(folder, O_RDONLY | O_DIRECTORY, 0, "Cannot open the folder");
    // Some file systems cannot sync a folder; their renames are as durable as they get.
    if (::fsync(dir.Get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        ThrowFileError("Cannot flush the folder", folder, errno);
}

// Inode numbers are unique only within one device, so both fields must agree.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool LookAt(const std::string& path, struct stat& info) {
    if (::lstat(path.c_str(), &info) == 0) return true;
    if (errno == ENOENT) return false;
    ThrowFileError("Cannot look at", path, errno);
}

bool Exists(const std::string& path) {
    struct stat info{};
    return LookAt(path, info);
}

bool LinkBackup(const std::string& path, const std::string& backup) {
    // link refuses an existing name, so the older backup has to go first; having none is fine.
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) ThrowFileError("Cannot remove", backup, errno);
    if (::link(path.c_str(), backup.c_str()) == 0) return true;
    if (LinkUnsupported(errno)) return false;
    ThrowFileError("Cannot link", path, errno);
}

void MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL and ENOSYS mean that the file system or the kernel lacks the flag or the call. Other
    // errors, EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS) ThrowFileError("Cannot move", from, errno);
    // No RENAME_NOREPLACE here: a hard link refuses an existing name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // Between the link and this step the file has both names, so it is never without one.
        if (::unlink(from.c_str()) != 0) ThrowFileError("Cannot remove", from, errno);
        return;
    }
    if (!LinkUnsupported(errno)) ThrowFileError("Cannot move", from, errno);
    // rename replaces silently, so the target is looked up first and reported as EEXIST, the error
    // the calls above give.
    if (Exists(to)) ThrowFileError("Cannot move", from, EEXIST);
    MoveReplace(from, to);
}

void MoveReplace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) ThrowFileError("Cannot move", from, errno);
}

}  // namespace Valdrome::Caches
