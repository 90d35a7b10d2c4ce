/*
 * Runs one io_context on its own thread until it is stopped, and walks the linked connections when
 * the host stops. Stop only makes run() return; Join then waits for the thread.
 */
#include "platform/http/EventLoop.hpp"

#include <cstdio>
#include <exception>
#include <vector>

namespace Valdrome::Platform {

EventLoop::~EventLoop() {
    Stop();
    Join();
}

void EventLoop::Start(const std::function<void()>& threadStart) {
    thread_ = std::thread([this, threadStart] {
        if (threadStart) threadStart();
        for (;;) {
            try {
                // After an exception run() may be called again without a restart, so a handler
                // that throws does not end the loop.
                io_.run();
                return;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "fail: Valdrome.Platform.HttpHost[2]\n      %s\n", error.what());
            }
        }
    });
}

void EventLoop::Stop() {
    work_.reset();
    io_.stop();
}

void EventLoop::Join() {
    if (thread_.joinable()) thread_.join();
}

void EventLoop::CloseIdleMembers() {
    // Closing unlinks a member, so the list is copied first.
    std::vector<LoopMember*> members;
    for (auto& member : members_) members.push_back(&member);
    for (auto* member : members) member->CloseIfIdle();
}

}  // namespace Valdrome::Platform
