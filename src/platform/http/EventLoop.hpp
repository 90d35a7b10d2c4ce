#pragma once
// One worker thread and the io_context that it alone runs. A connection lives its whole life on
// one loop, so nothing of it needs a lock; other threads reach a loop only by posting to it.
#include <functional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/intrusive/list.hpp>

namespace Valdrome::Platform {

// What a loop keeps of each of its connections, so that the stop can reach them.
class LoopMember : public boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
public:
    virtual ~LoopMember() = default;
    // At the stop: close now when idle, else after the answer under way.
    virtual void CloseIfIdle() = 0;
};

class EventLoop {
public:
    EventLoop() = default;
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    boost::asio::io_context& Io() { return io_; }
    // Starts the thread, which runs threadStart first.
    void Start(const std::function<void()>& threadStart);
    // Ends the thread at once, whatever is still waiting; then Join.
    void Stop();
    void Join();

    // On the loop's thread only.
    void Add(LoopMember& member) { members_.push_back(member); }
    // Tells every connection of the loop that the host stops.
    void CloseIdleMembers();

private:
    using Members = boost::intrusive::list<LoopMember, boost::intrusive::constant_time_size<false>>;
    // Before the io_context, so that connections its handlers still hold unlink from a live list.
    Members members_;
    boost::asio::io_context io_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    // Makes the loop's reactor (its epoll, event and timer descriptors) now, where a failure
    // ends the start-up, and not at its first connection.
    boost::asio::steady_timer reactor_{io_};
    std::thread thread_;
};

}  // namespace Valdrome::Platform
