#pragma once
// Exclusive use of the save's temporary file: no two saves, of this process or of others,
// ever write it at the same time.
#include <string>

#include "cache/DatabaseFile.hpp"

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

// Locks the open file fd without waiting, checks that path still names it, and only then empties
// it. Throws when another save holds it or has moved it into place meanwhile.
void LockAndEmpty(int fd, const std::string& path);

// Opens the file, creating it, locks it and only then empties it. Throws when another save
// holds it; the other save's file is left alone.
class TemporaryFileClaim {
public:
    explicit TemporaryFileClaim(const std::string& path);

    int Fd() const { return file_.Get(); }

private:
    InProcessClaim guard_;
    FileDescriptor file_;
};

}  // namespace Valdrome::Caches
