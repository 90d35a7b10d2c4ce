#pragma once
// The descriptors of the files that a thread served last, so that the next download of the same
// file costs one stat of its path instead of open, fstat and close. A descriptor is given again
// only while the path still names that very file (device and inode) and its status has not
// changed since it was opened (change time: no chmod, no new link): it then reads exactly what a
// descriptor opened now would. A few per thread; one unused for a second is closed at the
// thread's next lookup, one whose path has gone at once. A process with a tight descriptor limit
// keeps none.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HttpContext.hpp"

namespace Valdrome::Routes {

struct OpenedFile {
    Platform::FileHandle File;
    uint64_t Length = 0;
    int64_t LastModified = 0;  // Unix seconds
};

class OpenFileCache {
public:
    // The cache of the calling thread.
    static OpenFileCache& OfThisThread();
    // keep false: a cache that keeps nothing, opening each file anew.
    explicit OpenFileCache(bool keep) : keep_(keep) {}

    // The regular file at the path, opened for reading (non-blocking, so that a named pipe put
    // in its place cannot hold the thread); nothing when there is none that can be opened.
    std::optional<OpenedFile> Open(const std::string& path);

    static constexpr size_t Capacity = 8;
    static constexpr std::chrono::seconds Unused{1};

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::string Path;
        std::shared_ptr<const Platform::UniqueFd> Descriptor;
        dev_t Device;
        ino_t Inode;
        timespec Changed;
        Clock::time_point Used;
    };

    static std::optional<OpenedFile> OpenAnew(const std::string& path, std::shared_ptr<const Platform::UniqueFd>& shared,
                                              struct stat& info);
    void Remember(const std::string& path, std::shared_ptr<const Platform::UniqueFd> descriptor, const struct stat& info,
                  Clock::time_point now);
    void CloseUnused(Clock::time_point now);

    const bool keep_;
    std::vector<Entry> entries_;
};

}  // namespace Valdrome::Routes
