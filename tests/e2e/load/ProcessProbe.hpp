#pragma once
// What /proc tells about another process: resident memory, CPU time, open sockets; and a
// helper that lifts this process's own descriptor limit for tests with many connections.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace Valdrome::E2e::Load {

namespace Detail {

// The first number on the line of a /proc/<n>/status file that starts with the field's name, or
// with last, the last number on it; nothing when there is no such line.
inline std::optional<long> StatusField(const std::filesystem::path& status, std::string_view name, bool last) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name, 0) != 0) continue;
        std::istringstream numbers(line.substr(name.size()));
        std::optional<long> found;
        for (long number; numbers >> number;) {
            found = number;
            if (!last) break;
        }
        return found;
    }
    return std::nullopt;
}

inline std::optional<std::filesystem::path> FindProcFolder(pid_t pid) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self", error);
    if (error) return std::nullopt;  // a /proc of a pid namespace that does not hold us
    if (self.string() == std::to_string(::getpid())) return "/proc/" + std::to_string(pid);
    // A /proc of an outer pid namespace: our child is there under another number. Its parent is
    // our number there, and the last of its namespace numbers is the one fork() gave us.
    const long ownNumber = std::stol(self.string());
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto status = entry.path() / "status";
        if (StatusField(status, "PPid:", false) == ownNumber && StatusField(status, "NSpid:", true) == pid)
            return entry.path();
    }
    return std::nullopt;
}

}  // namespace Detail

// The folder under which /proc shows a process that this one started; nothing when this /proc
// does not show it. Sandboxes may mount the /proc of another pid namespace, where the numbers
// of fork() name other processes or none.
inline std::optional<std::filesystem::path> ProcFolder(pid_t pid) {
    static std::mutex lock;
    static std::map<pid_t, std::filesystem::path> known;
    std::lock_guard guard(lock);
    if (auto it = known.find(pid); it != known.end()) return it->second;
    auto found = Detail::FindProcFolder(pid);
    if (found) known.emplace(pid, *found);
    return found;
}

inline std::filesystem::path ProcPath(pid_t pid, const char* name) {
    auto folder = ProcFolder(pid);
    return folder ? *folder / name : std::filesystem::path("/nonexistent");
}

// Resident set size in KiB; 0 when the process is gone.
inline uint64_t ResidentKiB(pid_t pid) {
    return static_cast<uint64_t>(Detail::StatusField(ProcPath(pid, "status"), "VmRSS:", false).value_or(0));
}

// User plus system CPU time in seconds.
inline double CpuSeconds(pid_t pid) {
    std::ifstream stat(ProcPath(pid, "stat"));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {  // field 3 is the state
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Descriptors of the process that are sockets (listeners and connections).
inline int OpenSockets(pid_t pid) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ProcPath(pid, "fd"), error)) {
        std::error_code linkError;
        auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

// Every open descriptor of the process.
inline int OpenDescriptors(pid_t pid) {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(ProcPath(pid, "fd"), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// Raises this process's soft descriptor limit to its hard limit; gives the new soft limit.
inline uint64_t RaiseOwnFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

// Builds with sanitizers run everything several times slower; the load tests scale down there.
constexpr bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace Valdrome::E2e::Load
