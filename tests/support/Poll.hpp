#pragma once
// Waits for a condition that another thread or process makes true, by checking it again and again
// within a bound. The pause between checks starts at a millisecond and doubles up to 20 ms, so
// that a quick condition is seen at once and a slow one costs little CPU; nothing sleeps a fixed
// time in the hope that the condition holds afterwards.
//
//   ASSERT_TRUE(Tests::PollUntil([&] { return server.Exists("database.vddb"); }));
#include <algorithm>
#include <chrono>
#include <thread>

namespace Valdrome::Tests {

// True as soon as the condition holds; false when it still fails once the bound has passed.
template <class Condition>
bool PollUntil(Condition&& condition, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::chrono::milliseconds pause(1);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace Valdrome::Tests
