#pragma once
// A few threads for the work that may wait on a disk or a lock (saves, flushes), so that no
// event loop ever waits. Work runs in the order posted, several at once.
#include <functional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace Valdrome::Platform {

class BlockingPool {
public:
    explicit BlockingPool(size_t threads) : threads_(threads) {}
    ~BlockingPool() { Stop(); }
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Starts the threads; each runs threadStart first.
    void Start(const std::function<void()>& threadStart);
    // Safe from any thread.
    void Post(std::function<void()> work);
    // Runs what was posted, then ends the threads.
    void Stop();

private:
    size_t threads_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    std::vector<std::thread> running_;
};

}  // namespace Valdrome::Platform
