#pragma once
// The last step of a save: the written temporary file takes the database's name, and the
// previous database that of its backup. The database is never missing or partial; a crash
// between two steps at worst leaves the backup missing or older.
#include <string>
#include <string_view>

#include "cache/DatabaseLock.hpp"

namespace Valdrome::Caches {

// The claimed file holds bytes, on disk. With no database yet, it is moved into place without
// replacing anything.
void PutInPlace(TemporaryFileClaim& claim, std::string_view bytes, const std::string& path);

// The replacement where the file system has no hard links: the previous database is copied
// through the temporary file into the backup's name, and the file is then written anew.
void ReplaceThroughCopy(TemporaryFileClaim& claim, std::string_view bytes, const std::string& path,
                        const std::string& backup);

}  // namespace Valdrome::Caches
