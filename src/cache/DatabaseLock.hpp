#pragma once
// Exclusive use of the save's temporary file: no two saves, of this process or of others,
// ever write it at the same time.
#include <string>

#include "cache/DatabaseFile.hpp"
#include "platform/fs/UniqueFd.hpp"

namespace Valdrome::Caches {

// The claim of this process on a path, for as long as the object lives.
class InProcessClaim {
public:
    explicit InProcessClaim(const std::string& path);
    ~InProcessClaim();
    InProcessClaim(const InProcessClaim&) = delete;
    InProcessClaim& operator=(const InProcessClaim&) = delete;

    bool Held() const { return held_; }

private:
    std::string key_;
    bool held_ = false;
};

// Locks the open file fd without waiting, checks that path still names it, and only then
// empties it, when it is a file that only a save writes: a plain file with no other name.
// False for anything else, which is to be made anew. Throws when another save holds it or has
// moved it into place meanwhile.
bool LockAndEmpty(int fd, const std::string& path);

// An empty file of the save's own at path, opened without following a link and locked. What
// stood there before and is not such a file (a link, a second name of the database, a pipe) is
// removed and the file made anew. Throws when another save holds it; the other save's file is
// left alone.
class TemporaryFileClaim {
public:
    explicit TemporaryFileClaim(const std::string& path);

    int Fd() const { return file_.Get(); }
    const std::string& Path() const { return path_; }
    // After the file has been moved away: the name once more, for a new file.
    void ClaimAnew();

private:
    void Claim();

    std::string path_;
    InProcessClaim guard_;
    Platform::UniqueFd file_;
};

}  // namespace Valdrome::Caches
