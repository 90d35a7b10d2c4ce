/*
 * Runs posted work on threads that share one io_context, whose work guard keeps them waiting while
 * the queue is empty.
 */
#include "platform/http/BlockingPool.hpp"

#include <boost/asio/post.hpp>

namespace Valdrome::Platform {

void BlockingPool::Start(const std::function<void()>& threadStart) {
    for (size_t i = 0; i < threads_; ++i)
        running_.emplace_back([this, threadStart] {
            if (threadStart) threadStart();
            io_.run();
        });
}

void BlockingPool::Post(std::function<void()> work) { boost::asio::post(io_, std::move(work)); }

void BlockingPool::Stop() {
    // Without the guard run() returns once the queue is drained, which lets the joins finish.
    work_.reset();
    for (auto& thread : running_) thread.join();
    running_.clear();
}

}  // namespace Valdrome::Platform
