// The host in this process: the order of the stages, errors of handlers, aborts, file bodies
// sent with sendfile to readers fast and slow, when each answer counts as complete, the event
// loops and the blocking pool.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "e2e/support/HttpClient.hpp"
#include "platform/http/HttpHost.hpp"
#include "support/Poll.hpp"

namespace Valdrome::Platform {
namespace {

using E2e::HttpClient;
using namespace std::chrono_literals;

// Records what the middleware saw of each request before it passed it on.
struct Seen {
    // The path as the client sent it, with its case and percent escapes kept.
    std::string Path;
    std::optional<std::string> RouteValue;
    // Empty when the context holds no client address.
    std::string Client;
    std::string Scheme;
};

// A request whose answer the connection has completed, with its status then.
struct Completed {
    std::string Path;
    // Not proof that the client got this status: /dropped ends with 499 and /throw-late with 200,
    // and neither client receives a byte.
    int Status;
};

// Holds references to the fixture's lock and lists, not copies, so all instances the factory makes
// write to the same record. The fixture has to outlive them.
class RecordingMiddleware : public IMiddleware {
public:
    RecordingMiddleware(std::mutex& lock, std::vector<Seen>& seen, std::vector<Completed>& completed)
        : lock_(lock), seen_(seen), completed_(completed) {}
    void InvokeAsync(HttpContext& context, const std::function<void(HttpContext&)>& next) override {
        {
            // The block ends the guard before next runs. The completion callback takes the same
            // mutex, which is not recursive, so holding it across the handler could lock a thread
            // against itself.
            std::lock_guard guard(lock_);
            seen_.push_back({context.Path, context.RouteValue,
                             context.ClientAddress ? context.ClientAddress->ToString() : "", context.Scheme});
        }
        // Registered before the /dropped branch and before next, so that aborted requests and
        // throwing handlers are counted too. The callback keeps this, so the middleware must still
        // exist when the answer completes, which for /big is long after the handler has returned.
        context.OnCompleted([this](const HttpContext& done) {
            std::lock_guard guard(lock_);
            completed_.push_back({done.Path, done.Status});
        });
        // No route has this path; the middleware answers it by itself and does not call next. The
        // status is set before the abort so that the completion callback finds 499.
        if (context.Path == "/dropped") {
            context.Status = 499;
            context.Abort();
            return;
        }
        next(context);
    }

private:
    std::mutex& lock_;
    std::vector<Seen>& seen_;
    std::vector<Completed>& completed_;
};

// The number the start hook gave the calling thread; 0 on a thread the hook never ran on.
std::atomic<int> hookedThreads{0};
// The counter is never reset between tests in one process, so the tests compare these numbers with
// each other or with 0 and expect no particular value.
thread_local int hookedThread = 0;

// Holds blocking work until the test opens it.
class Gate {
public:
    // Reports the waiter before it sleeps, so that WaitForWaiter can return while the gate is
    // still shut. Once the gate is open, later calls pass straight through.
    void Wait() {
        std::unique_lock lock(lock_);
        waiting_ = true;
        // One condition variable serves both directions, the test waiting for waiting_ and the
        // work waiting for open_, hence notify_all and a predicate on each side.
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Gives false after 20 seconds, so work that never starts fails the test instead of hanging
    // it.
    bool WaitForWaiter() {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, 20s, [this] { return waiting_; });
    }
    void Open() {
        std::lock_guard lock(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool waiting_ = false, open_ = false;
};

// Runs a real HttpHost on a thread of its own and talks to it over loopback. A test calls
// MakeBigFile before Start, because the /big handler reads bigFile_ and bigSize_ without a lock;
// starting the thread afterwards makes both visible to it. seen_ and completed_ are filled on the
// host's threads and need lock_.
class HttpHostTest : public ::testing::Test {
protected:
    // Routes, start hook and middleware are all in place before Run is called. A thread count of
    // zero is replaced by two.
    void Start(ServerLimits limits = {}) {
        if (!limits.Threads) limits.Threads = 2;
        host_ = std::make_unique<HttpHost>(limits);
        host_->OnThreadStart([] { hookedThread = ++hookedThreads; });
        auto app = host_->App();
        app.MapGet("/thread", [](HttpContext&) { return Results::Text(std::to_string(hookedThread)); });
        app.MapGet("/blocking", [this](HttpContext&) {
            // The thread number is read inside the work, after the gate, so the answer names the
            // thread that did the blocking work and not the one that took the request.
            return Results::Blocking([this] {
                gate_.Wait();
                return Results::Text(std::to_string(hookedThread));
            });
        });
        app.MapGet("/blocking-throw", [](HttpContext&) {
            // The return type is spelled out because a lambda that only throws would otherwise be
            // deduced to return void.
            return Results::Blocking([]() -> ResultPtr { throw std::runtime_error("blocking work failed"); });
        });
        app.MapGroup("/f").MapGet("/{file}", [](HttpContext& context) { return Results::Text(*context.RouteValue); });
        app.MapGet("/throw", [](HttpContext&) -> ResultPtr { throw std::runtime_error("handler failed"); });
        app.MapGet("/throw-late", [](HttpContext& context) -> ResultPtr {
            // Once the response has started, the error can no longer be turned into a 500;
            // HandlerErrorsBecome500OrEndTheConnection expects the connection to close instead.
            context.StartResponse();
            throw std::runtime_error("failed after the start");
        });
        app.MapGet("/big", [this](HttpContext& context) -> ResultPtr {
            // Opened anew for each request, so two answers never share a file offset. The context
            // takes over the descriptor.
            context.File = UniqueFd(::open(bigFile_.c_str(), O_RDONLY | O_CLOEXEC));
            context.FileLength = bigSize_;
            return Results::Status(200);
        });
        host_->UseMiddleware([this] { return std::make_unique<RecordingMiddleware>(lock_, seen_, completed_); });
        // Run keeps this thread until Stop is called. Port 0 lets the system pick a free port, so
        // test processes running side by side do not collide.
        runner_ = std::thread([this] { host_->Run("http://127.0.0.1:0"); });
        // The chosen port can be asked for only once the host is serving.
        ASSERT_TRUE(Tests::PollUntil([this] { return host_->Serving(); }));
        port_ = host_->BoundPorts().at(0);
    }
    // Also runs after a failed assertion. The gate opens first, so no work is still asleep in
    // Gate::Wait when the host stops. The join is conditional because one test has already joined
    // the thread, and the file goes last, when the host has ended.
    void TearDown() override {
        gate_.Open();
        if (host_) host_->Stop();
        if (runner_.joinable()) runner_.join();
        if (!bigFile_.empty()) std::filesystem::remove(bigFile_);
    }
    void MakeBigFile(uint64_t size) {
        // The process id keeps test processes running at the same time from writing to one file.
        bigFile_ = (std::filesystem::temp_directory_path() / ("valdrome-host-" + std::to_string(::getpid()))).string();
        std::ofstream out(bigFile_, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (uint64_t written = 0; written < size; written += block.size()) {
            // The byte at offset n of the whole file is n * 7 % 251, whatever block it falls in:
            // offset 40 holds 280 % 251 = 29. The pattern repeats after 251 bytes, which divides
            // no power of two, so a piece sent twice or from a wrong power-of-two offset shows up.
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((written + i) * 7 % 251);
            // The last block is cut to what is left, for sizes that are no multiple of 1 MiB.
            out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), size - written)));
        }
        bigSize_ = size;
    }
    // A reader with a small window that has asked for /big and had its first bytes: the answer
    // is held in the middle, with far more left than the socket buffers take; none on failure.
    std::unique_ptr<HttpClient> MidDownload() {
        auto reader = std::make_unique<HttpClient>(port_, "127.0.0.1", 16 * 1024);
        if (!reader->Send(HttpClient::Format("GET", "/big")) || !reader->WaitReceived(1)) return nullptr;
        return reader;
    }
    // The statuses with which the answers for the path were completed, in order.
    std::vector<int> CompletedStatuses(const std::string& path) {
        // Works on a copy taken under the lock, as the host's threads may be appending. A test
        // that holds lock_ itself must not call this.
        std::lock_guard guard(lock_);
        std::vector<int> statuses;
        for (const auto& done : completed_)
            if (done.Path == path) statuses.push_back(done.Status);
        return statuses;
    }
    // Polls until the answers for the path were completed that often (bounded); then they stay so.
    bool CompletedTimes(const std::string& path, size_t times) {
        // The poll's own result is ignored; the count after it decides. With times 1 and two
        // completions recorded, the poll ends at once and the comparison gives false, so a double
        // completion fails as a missing one does.
        Tests::PollUntil([&] { return CompletedStatuses(path).size() >= times; });
        return CompletedStatuses(path).size() == times;
    }

    std::unique_ptr<HttpHost> host_;
    std::thread runner_;
    uint16_t port_ = 0;
    // Guards seen_ and completed_.
    std::mutex lock_;
    std::vector<Seen> seen_;
    std::vector<Completed> completed_;
    std::string bigFile_;
    uint64_t bigSize_ = 0;
    Gate gate_;
};

// The three requests go one after another over one connection, which fixes their order in seen_.
// The group /f matches /F, and the escaped slash does not split the segment: it is decoded only in
// the route value. Requests that end in 404 or 405 pass through the middleware as well.
TEST_F(HttpHostTest, MiddlewareSeesEveryRequestAfterRoutingAndForwarding) {
    Start();
    HttpClient client(port_);
    auto found = client.Get("/F/sub%2FTool", {"X-Forwarded-For: 203.0.113.9", "X-Forwarded-Proto: https"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Status, 200);
    EXPECT_EQ(found->Body, "sub/Tool");
    auto missing = client.Get("/nothing/here");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Status, 404);
    auto method = client.Request("POST", "/f/x");
    ASSERT_TRUE(method);
    EXPECT_EQ(method->Status, 405);

    std::lock_guard guard(lock_);
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].Path, "/F/sub%2FTool");
    EXPECT_EQ(seen_[0].RouteValue, "sub/Tool");  // the endpoint was chosen before the middleware ran
    EXPECT_EQ(seen_[0].Client, "203.0.113.9");
    EXPECT_EQ(seen_[0].Scheme, "https");
    EXPECT_EQ(seen_[1].Path, "/nothing/here");
    // This request carried no forwarding header, so the address is that of the connection itself.
    EXPECT_EQ(seen_[1].Client, "127.0.0.1");
    EXPECT_EQ(seen_[2].Path, "/f/x");
}

TEST_F(HttpHostTest, HandlerErrorsBecome500OrEndTheConnection) {
    Start();
    HttpClient client(port_);
    auto failed = client.Get("/throw");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Status, 500);
    EXPECT_EQ(failed->Body, "");
    auto next = client.Get("/f/still-open");  // the connection goes on
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Status, 200);

    HttpClient late(port_);
    late.Send(HttpClient::Format("GET", "/throw-late"));
    EXPECT_TRUE(late.WaitClosed());
    // StartResponse alone has put nothing on the wire, so the client sees a bare close and no half
    // answer.
    EXPECT_EQ(late.Received(), "");
}

TEST_F(HttpHostTest, AbortClosesWithoutAnyByte) {
    Start();
    HttpClient client(port_);
    client.Send(HttpClient::Format("GET", "/dropped"));
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(client.Received(), "");
}

TEST_F(HttpHostTest, FileBodyArrivesWholeThroughASmallReceiveWindow) {
    MakeBigFile(24u << 20);
    Start();
    // A small receive buffer makes the server's socket full again and again (EAGAIN, partial writes).
    HttpClient client(port_, "127.0.0.1", 16 * 1024);
    std::string expected(bigSize_, '\0');
    // The same formula as in MakeBigFile; the two have to change together.
    for (uint64_t i = 0; i < bigSize_; ++i) expected[i] = static_cast<char>(i * 7 % 251);
    for (int round = 0; round < 2; ++round) {  // the second answer follows on the same connection
        auto answer = client.Get("/big");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 200);
        EXPECT_EQ(answer->Header("Content-Length"), std::to_string(bigSize_));
        ASSERT_EQ(answer->Body.size(), bigSize_);
        // Compared outside EXPECT_EQ so that a mismatch does not print two strings of 24 MiB.
        EXPECT_TRUE(answer->Body == expected);
    }
}

// The client asks for 64 MiB and then reads nothing for 500 ms, well past the grace of 200 ms.
// What it received counts the head too, so fewer bytes than the body alone prove that the answer
// was cut short. A cut answer must still complete exactly once.
TEST_F(HttpHostTest, ReaderBelowTheMinimumRateIsCutOff) {
    MakeBigFile(64u << 20);
    ServerLimits limits;
    limits.MinRateGrace = 200ms;
    limits.MinResponseRate = 1e12;  // no reader keeps up with this once the grace is over
    Start(limits);
    HttpClient client(port_, "127.0.0.1", 16 * 1024);
    client.Send(HttpClient::Format("GET", "/big"));
    std::this_thread::sleep_for(500ms);  // being the stalled reader, past the grace
    EXPECT_TRUE(client.WaitClosed(20s));
    EXPECT_LT(client.Received().size(), bigSize_);
    EXPECT_TRUE(CompletedTimes("/big", 1));
}

TEST_F(HttpHostTest, EachAnswerIsCompletedOnceHoweverItEnds) {
    Start();
    HttpClient client(port_);
    ASSERT_TRUE(client.Get("/f/a"));
    ASSERT_TRUE(client.Get("/throw"));  // answered 500
    ASSERT_TRUE(client.Get("/nothing/here"));
    HttpClient dropped(port_);
    dropped.Send(HttpClient::Format("GET", "/dropped"));
    EXPECT_TRUE(dropped.WaitClosed());
    HttpClient late(port_);
    late.Send(HttpClient::Format("GET", "/throw-late"));
    EXPECT_TRUE(late.WaitClosed());
    // Shows that the connection from the start of the test outlived the 500, the 404 and the
    // failures on the other two connections.
    ASSERT_TRUE(client.Get("/f/b"));  // on the first connection, after the others

    // /throw-late keeps 200 because the response had started with that status before the handler
    // threw; /dropped has the 499 set by the middleware.
    const std::pair<const char*, int> cases[] = {
        {"/f/a", 200}, {"/throw", 500}, {"/nothing/here", 404}, {"/dropped", 499}, {"/throw-late", 200}, {"/f/b", 200}};
    for (const auto& [path, status] : cases) {
        EXPECT_TRUE(CompletedTimes(path, 1)) << path;
        EXPECT_EQ(CompletedStatuses(path), std::vector<int>{status}) << path;
    }
}

TEST_F(HttpHostTest, ADownloadIsCompletedWhenItsLastByteIsOutOrItsReaderLeaves) {
    MakeBigFile(24u << 20);
    Start();
    auto reader = MidDownload();
    ASSERT_TRUE(reader);
    // The reader has its first bytes but the body is far from sent, so a completion recorded now
    // would have come too early.
    EXPECT_TRUE(CompletedStatuses("/big").empty());
    const auto answer = reader->ReadResponse(false, 60s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Body.size(), bigSize_);
    EXPECT_TRUE(CompletedTimes("/big", 1));

    auto leaver = MidDownload();
    ASSERT_TRUE(leaver);
    // Still the one from the first download: the second is held in the middle until its reader
    // hangs up.
    EXPECT_EQ(CompletedStatuses("/big").size(), 1u);
    leaver->HangUp();
    EXPECT_TRUE(CompletedTimes("/big", 2));
}

TEST_F(HttpHostTest, AnAnswerLeftAtTheEndOfTheDrainIsCompletedWhenItsConnectionGoes) {
    MakeBigFile(24u << 20);
    ServerLimits limits;
    // Short, so that the drain runs out while the reader, which takes nothing more, still holds up
    // its answer.
    limits.ShutdownTimeout = 100ms;
    Start(limits);
    auto reader = MidDownload();
    ASSERT_TRUE(reader);
    host_->Stop();
    // When Run has returned, the completion must already be recorded, so the list is read without
    // polling. TearDown then finds the thread no longer joinable.
    runner_.join();
    EXPECT_EQ(CompletedStatuses("/big"), std::vector<int>{200});
}

TEST_F(HttpHostTest, ConnectionsSpreadEvenlyOverTheLoopsAndStayOnTheirOwn) {
    ServerLimits limits;
    limits.Threads = 4;
    Start(limits);
    // Keeps all eight connections open to the end, so that each one goes on counting for its loop
    // and can be asked again below.
    std::vector<std::unique_ptr<HttpClient>> clients;
    std::map<std::string, int> perThread;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<HttpClient>(port_));
        auto first = clients.back()->Get("/thread");
        ASSERT_TRUE(first);
        EXPECT_NE(first->Body, "0") << "a loop thread that did not run the start hook";
        ++perThread[first->Body];
    }
    for (auto& client : clients) {
        auto first = client->Get("/thread"), again = client->Get("/thread");
        ASSERT_TRUE(first && again);
        EXPECT_EQ(first->Body, again->Body) << "a connection moved to another loop";
    }
    // Eight connections over four loops must give four different threads with two connections
    // each.
    EXPECT_EQ(perThread.size(), 4u);
    for (const auto& [thread, count] : perThread) EXPECT_EQ(count, 2) << "thread " << thread;
}

TEST_F(HttpHostTest, BlockingWorkWaitsOffTheLoopWhileTheLoopServesOthers) {
    ServerLimits limits;
    // With a single loop, work that blocked it would leave the second client without an answer.
    limits.Threads = 1;
    Start(limits);
    HttpClient waiting(port_);
    ASSERT_TRUE(waiting.Send(HttpClient::Format("GET", "/blocking")));
    // Makes sure the work is already asleep in the gate before the second client asks; otherwise
    // the test could pass without any overlap.
    ASSERT_TRUE(gate_.WaitForWaiter());

    HttpClient other(port_);
    auto answer = other.Get("/thread");  // the one loop is free while the work waits
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    const std::string loopThread = answer->Body;

    gate_.Open();
    auto late = waiting.ReadResponse();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->Status, 200);
    EXPECT_NE(late->Body, "0") << "a pool thread that did not run the start hook";
    EXPECT_NE(late->Body, loopThread) << "the work ran on the loop";
    auto next = waiting.Get("/thread");  // the connection goes on after the work
    ASSERT_TRUE(next);
    // The work ran on another thread, but the connection is served by its own loop again
    // afterwards.
    EXPECT_EQ(next->Body, loopThread);
}

// An exception thrown on the pool thread must find its way back to the connection and end like one
// thrown in a handler: an empty 500, with the connection kept open.
TEST_F(HttpHostTest, BlockingWorkThatFailsGives500) {
    Start();
    HttpClient client(port_);
    auto failed = client.Get("/blocking-throw");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Status, 500);
    EXPECT_EQ(failed->Body, "");
    auto next = client.Get("/f/still-open");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Status, 200);
}

}  // namespace
}  // namespace Valdrome::Platform
