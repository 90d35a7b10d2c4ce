#include "logging/ThreadExtension.hpp"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace Valdrome::Utilities::ThreadExtension {
namespace {
std::atomic<int> nextNumber{1};
thread_local int number = 0;
thread_local bool worker = false;

// The main thread runs static initialisation, so it is thread 1.
[[maybe_unused]] const int mainThreadNumber = ThreadNumber();

// Linux gives every thread the process's name until it is named, so that name means "unnamed".
bool IsInheritedName(std::string_view name) {
    constexpr std::size_t MaxThreadName = 15;
    return name == std::string_view(program_invocation_short_name).substr(0, MaxThreadName);
}
}  // namespace

int ThreadNumber() {
    if (number == 0) number = nextNumber.fetch_add(1, std::memory_order_relaxed);
    return number;
}

void MarkAsWorker() { worker = true; }

std::string GetName() {
    if (worker) return "Worker " + std::to_string(ThreadNumber());
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0' && !IsInheritedName(name))
        return name;
    return std::to_string(ThreadNumber());
}

}  // namespace Valdrome::Utilities::ThreadExtension
