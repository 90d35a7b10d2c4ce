#include "logging/ThreadExtension.hpp"

#include <pthread.h>

#include <atomic>

namespace Valdrome::Utilities::ThreadExtension {
namespace {
std::atomic<int> nextNumber{1};
thread_local int number = 0;
thread_local bool worker = false;
}  // namespace

int ThreadNumber() {
    if (number == 0) number = nextNumber.fetch_add(1, std::memory_order_relaxed);
    return number;
}

void MarkAsWorker() { worker = true; }

std::string GetName() {
    if (worker) return "Worker " + std::to_string(ThreadNumber());
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0') return name;
    return std::to_string(ThreadNumber());
}

}  // namespace Valdrome::Utilities::ThreadExtension
