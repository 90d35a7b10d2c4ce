#pragma once
// The file-system steps of the database save, each durable before the next one begins.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace Valdrome::Caches {

// Throws std::system_error naming the action and the file.
[[noreturn]] void ThrowFileError(std::string_view action, const std::string& path, int error);

// The folder that holds path; "." for a bare name.
std::string FolderOf(const std::string& path);

// The whole file; false when it does not exist.
bool TryReadFile(const std::string& path, std::string& content);

void WriteAll(int fd, std::string_view data, const std::string& path);
// Makes the open file hold data and nothing else, on disk before it returns.
void WriteWholeFile(int fd, std::string_view data, const std::string& path);
void SyncFile(int fd, const std::string& path);
void SyncFolder(const std::string& folder);
bool Exists(const std::string& path);
// What path names, not following a link; false when nothing.
bool LookAt(const std::string& path, struct stat& info);
bool SameFile(const struct stat& a, const struct stat& b);

// Makes backup a second name of the file at path, in place of any older backup. False where
// the file system has no hard links; the older backup is gone then.
bool LinkBackup(const std::string& path, const std::string& backup);

// Moves from to path only where nothing exists at path.
void MoveNoReplace(const std::string& from, const std::string& to);
void MoveReplace(const std::string& from, const std::string& to);

}  // namespace Valdrome::Caches
