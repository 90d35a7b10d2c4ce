/*
 * Moves the finished temporary file to the database's name and keeps the previous database as the
 * backup, through a hard link or, when LinkBackup reports false, through a copy.
 */
#include "cache/DatabaseReplace.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "cache/DatabaseFile.hpp"

namespace Valdrome::Caches {

void PutInPlace(TemporaryFileClaim& claim, std::string_view bytes, const std::string& path) {
    struct stat current{};
    if (!LookAt(path, current)) {
        MoveNoReplace(claim.Path(), path);
        return;
    }
    // A folder can be neither replaced nor kept; the older backup stays as it is.
    if (S_ISDIR(current.st_mode)) ThrowFileError("Cannot replace", path, EISDIR);
    const std::string backup = path + ".bak";
    if (LinkBackup(path, backup))
        MoveReplace(claim.Path(), path);
    else
        ReplaceThroughCopy(claim, bytes, path, backup);
}

void ReplaceThroughCopy(TemporaryFileClaim& claim, std::string_view bytes, const std::string& path,
                        const std::string& backup) {
    std::string previous;
    if (!TryReadFile(path, previous)) ThrowFileError("Cannot open", path, ENOENT);
    // This overwrites the new bytes in the claimed file, which is why they are also passed in and
    // written again below.
    WriteWholeFile(claim.Fd(), previous, claim.Path());
    MoveReplace(claim.Path(), backup);
    // The move gave the temporary file the backup's name, so the claim needs a new file for the
    // new bytes.
    claim.ClaimAnew();
    WriteWholeFile(claim.Fd(), bytes, claim.Path());
    MoveReplace(claim.Path(), path);
}

}  // namespace Valdrome::Caches
