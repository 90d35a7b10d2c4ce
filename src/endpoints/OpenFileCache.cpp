#include "endpoints/OpenFileCache.hpp"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

namespace Valdrome::Routes {
namespace {

// Descriptors the process may hold at least before a thread keeps any of its own.
constexpr rlim_t RoomyLimit = 4096;

bool RoomForDescriptors() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= RoomyLimit);
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

OpenedFile Describe(std::shared_ptr<const Platform::UniqueFd> descriptor, const struct stat& info) {
    return {Platform::FileHandle(std::move(descriptor)), static_cast<uint64_t>(info.st_size), info.st_mtim.tv_sec};
}

}  // namespace

OpenFileCache& OpenFileCache::OfThisThread() {
    thread_local OpenFileCache cache(RoomForDescriptors());
    return cache;
}

std::optional<OpenedFile> OpenFileCache::OpenAnew(const std::string& path,
                                                  std::shared_ptr<const Platform::UniqueFd>& shared,
                                                  struct stat& info) {
    Platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    shared = std::make_shared<const Platform::UniqueFd>(std::move(file));
    return Describe(shared, info);
}

std::optional<OpenedFile> OpenFileCache::Open(const std::string& path) {
    std::shared_ptr<const Platform::UniqueFd> shared;
    struct stat info {};
    if (!keep_) return OpenAnew(path, shared, info);

    const auto now = Clock::now();
    CloseUnused(now);
    auto kept = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.Path == path; });
    if (kept != entries_.end()) {
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == kept->Device &&
            info.st_ino == kept->Inode && SameTime(info.st_ctim, kept->Changed)) {
            kept->Used = now;
            return Describe(kept->Descriptor, info);
        }
        entries_.erase(kept);  // gone, replaced or changed: its descriptor goes once no answer holds it
    }
    auto opened = OpenAnew(path, shared, info);
    if (opened) Remember(path, std::move(shared), info, now);
    return opened;
}

void OpenFileCache::Remember(const std::string& path, std::shared_ptr<const Platform::UniqueFd> descriptor,
                             const struct stat& info, Clock::time_point now) {
    if (entries_.size() == Capacity) {
        entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                        [](const Entry& a, const Entry& b) { return a.Used < b.Used; }));
    }
    entries_.push_back({path, std::move(descriptor), info.st_dev, info.st_ino, info.st_ctim, now});
}

void OpenFileCache::CloseUnused(Clock::time_point now) {
    std::erase_if(entries_, [&](const Entry& entry) { return now - entry.Used >= Unused; });
}

}  // namespace Valdrome::Routes
