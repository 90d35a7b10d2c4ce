// The host as clients and operators see it: routing answers, connection handling, limits,
// start-up failures and orderly stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "e2e/support/StoredGzip.hpp"

namespace Valdrome::E2e {
namespace {

using namespace std::chrono_literals;

// The errno of a plain connect to the loopback port; 0 when it connected.
int ConnectError(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // errno is taken before close, which could overwrite it.
    const int error = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

class HostTest : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, because the options differ. A second call
    // replaces the previous server. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    void StartServer(ServerOptions options = {}) {
        server_ = std::make_unique<ServerProcess>(std::move(options));
        ASSERT_TRUE(server_->Start()) << server_->Stderr();
    }
    // A connection with a small receive window that has asked for the path and had its first
    // bytes, so that the server is in the middle of its send; -1 when that fails.
    int StartDownloadThroughSmallWindow(const std::string& path) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        // Set before connect so that it already shapes the window offered in the handshake.
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server_->Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request = HttpClient::Format("GET", path);
        // One successful read proves that the answer has begun. The files used with this helper
        // are megabytes long, far more than this window takes, so the rest is still to be sent.
        char some[1024];
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()) ||
            ::recv(fd, some, sizeof some, 0) <= 0) {
            ::close(fd);
            return -1;
        }
        // From here the caller owns the descriptor and has to close it.
        return fd;
    }
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(HostTest, UnmatchedPathsAndOtherMethodsGetEmptyAnswersWithoutServerHeader) {
    StartServer();
    HttpClient client(server_->Port());
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    // A doubled slash is not folded into one, so "/c//flush" matches nothing. A known path with
    // another method gives 405, HEAD included, and letter case does not matter.
    const Case cases[] = {
        {"GET", "/nothing/here", 404},
        {"GET", "/c//flush", 404},
        {"HEAD", "/c/flush", 405},
        {"POST", "/c/save", 405},
        {"DELETE", "/S/FILES", 405},
    };
    for (const auto& c : cases) {
        auto answer = client.Request(c.method, c.path);
        ASSERT_TRUE(answer) << c.method << " " << c.path;
        EXPECT_EQ(answer->Status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(answer->Body, "");
        EXPECT_FALSE(answer->HasHeader("Server"));
        EXPECT_TRUE(answer->HasHeader("Date"));
        // Checks both directions: a 405 must name GET, and a 404 must have no Allow header at all.
        EXPECT_EQ(answer->Header("Allow"), c.status == 405 ? std::optional<std::string>("GET") : std::nullopt);
    }
    auto ok = client.Get("/S/FILES/");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Status, 200);
    EXPECT_FALSE(ok->HasHeader("Server"));
}

TEST_F(HostTest, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder) {
    StartServer({.Files = {{"file/Tool v1.0_windows.zip", "zip"}}});
    HttpClient client(server_->Port());
    for (int i = 0; i < 3; ++i) {
        auto answer = client.Get("/nothing");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 404);
        // Staying open is the default in HTTP/1.1, so the server does not announce it.
        EXPECT_FALSE(answer->HasHeader("Connection"));
    }
    // All four requests leave in one send, before any answer is read. Neighbouring answers have
    // different statuses, so two swapped neighbours would show.
    ASSERT_TRUE(client.Send(HttpClient::Format("GET", "/a/b") + HttpClient::Format("GET", "/f/Tool") +
                            HttpClient::Format("POST", "/c/save") + HttpClient::Format("GET", "/s/files")));
    const int expected[] = {404, 200, 405, 200};
    for (int status : expected) {
        auto answer = client.ReadResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, status);
    }
    // The 405 among the answers must not have ended the connection either.
    EXPECT_FALSE(client.WaitClosed(100ms));
}

TEST_F(HostTest, Http10KeepsTheConnectionOnlyWhenAsked) {
    StartServer();
    HttpClient plain(server_->Port());
    // HTTP/1.0 does not require a Host header, so this is a valid request that gets an ordinary
    // answer.
    plain.Send("GET /x HTTP/1.0\r\n\r\n");
    auto first = plain.ReadResponse();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Header("Connection"), "close");
    EXPECT_TRUE(plain.WaitClosed());

    HttpClient kept(server_->Port());
    // The second round is the proof: it is answered only if the first really left the connection
    // open.
    for (int i = 0; i < 2; ++i) {
        kept.Send("GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
        auto answer = kept.ReadResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Header("Connection"), "keep-alive");
    }
    // The reverse for HTTP/1.1: it stays open by default, so here the client has to ask for the
    // close.
    HttpClient closing(server_->Port());
    auto last = closing.Get("/x", {"Connection: close"});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Header("Connection"), "close");
    EXPECT_TRUE(closing.WaitClosed());
}

TEST_F(HostTest, RequestsBeyondTheLimitsAreRefusedAndClosed) {
    StartServer();
    struct Case {
        std::string name;
        std::string request;
        int status;
    };
    // The oversized body is only announced and never sent, so 413 has to come from the
    // Content-Length alone. A message with both a length and chunked coding is refused because the
    // two may disagree on where it ends.
    const Case cases[] = {
        {"40 KiB of headers", HttpClient::Format("GET", "/", {"X-Big: " + std::string(40 * 1024, 'a')}), 431},
        {"long request line", HttpClient::Format("GET", "/" + std::string(9000, 'a')), 414},
        {"malformed", "NOT A REQUEST\r\n\r\n", 400},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"body too large", HttpClient::Format("POST", "/c/save", {"Content-Length: 30000001"}), 413},
        {"two lengths", HttpClient::Format("POST", "/", {"Content-Length: 1", "Transfer-Encoding: chunked"}), 400},
    };
    for (const auto& c : cases) {
        // Each case needs a connection of its own, since a refusal closes it.
        HttpClient client(server_->Port());
        ASSERT_TRUE(client.Send(c.request)) << c.name;
        auto answer = client.ReadResponse();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->Status, c.status) << c.name;
        EXPECT_EQ(answer->Header("Connection"), "close") << c.name;
        EXPECT_TRUE(client.WaitClosed()) << c.name;
    }
}

TEST_F(HostTest, SmallBodiesAreReadAndIgnored) {
    StartServer();
    HttpClient client(server_->Port());
    // Three requests in one send. If the server left "hello" or the chunk "abc" unread, those
    // bytes would be taken for the start of the next request and the last answer would not be the
    // plain 404.
    ASSERT_TRUE(client.Send(HttpClient::Format("POST", "/c/save", {"Content-Length: 5"}) + "hello" +
                            HttpClient::Format("POST", "/c/save", {"Transfer-Encoding: chunked"}) +
                            "3\r\nabc\r\n0\r\n\r\n" + HttpClient::Format("GET", "/nothing")));
    for (int status : {405, 405, 404}) {
        auto answer = client.ReadResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, status);
    }
}

TEST_F(HostTest, SilentAndSlowConnectionsAreClosedAfterTheHeadersTimeout) {
    StartServer({.Environment = {{"VALDROME_HEADERS_TIMEOUT_MS", "300"}}});
    HttpClient silent(server_->Port());
    EXPECT_TRUE(silent.WaitClosed(20s));
    // Nothing was sent, so there is no request to answer and the close comes without a status.
    EXPECT_EQ(silent.Received(), "");

    HttpClient slow(server_->Port());
    // The blank line that ends the head is missing. Since a request has begun, the timeout is
    // answered with 408 before the close, unlike the silent case.
    slow.Send("GET / HTTP/1.1\r\nHost: a\r\n");
    auto answer = slow.ReadResponse(false, 20s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 408);
    EXPECT_TRUE(slow.WaitClosed());
}

TEST_F(HostTest, IdleKeepAliveConnectionsAreClosed) {
    StartServer({.Environment = {{"VALDROME_KEEPALIVE_TIMEOUT_MS", "300"}}});
    HttpClient client(server_->Port());
    // A completed request first, so that the connection is waiting between requests and not for
    // its first head.
    ASSERT_TRUE(client.Get("/x"));
    EXPECT_TRUE(client.WaitClosed(20s));
}

TEST_F(HostTest, AllInterfacesServeBothAddressFamilies) {
    StartServer({.LocalhostOnly = false});
    HttpClient v4(server_->Port(), "127.0.0.1");
    auto a = v4.Get("/x");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Status, 404);
    HttpClient v6(server_->Port(), "::1");
    if (v6.Connected()) {  // the machine may have no IPv6
        auto b = v6.Get("/x");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Status, 404);
    }
}

TEST_F(HostTest, CommandLineAddressesAreNotUsed) {
    // No configured address is 127.0.0.2: the host names every address that it listens on.
    StartServer({.Arguments = {"--urls", "http://127.0.0.2:5269"}});
    HttpClient configured(server_->Port());
    EXPECT_TRUE(configured.Get("/x"));
    const std::string notices = server_->Stdout();
    // The prefix stops at the port, which differs from run to run.
    EXPECT_NE(notices.find("Now listening on: http://127.0.0.1:"), std::string::npos) << notices;
    EXPECT_EQ(notices.find("127.0.0.2"), std::string::npos) << notices;
}

TEST_F(HostTest, StopSignalsEndTheProcessInOrder) {
    // Both signals go through the same full cycle, each with a new server.
    for (int signal : {SIGINT, SIGTERM}) {
        StartServer({.ConfigJson = R"({"FlushInterval":"00:00:00"})"});
        HttpClient idle(server_->Port());
        // This connection is left open on purpose: the stop has to close it and must not wait for
        // the client to leave.
        ASSERT_TRUE(idle.Get("/x"));
        // The tick's save has written the gzip database before the stop is sent.
        ASSERT_TRUE(server_->WaitForFileText("database.vddb", "\x1f\x8b"));
        EXPECT_EQ(server_->Stop(signal), 0) << signal << server_->Stderr();
        EXPECT_TRUE(idle.WaitClosed());
        EXPECT_NE(server_->Stdout().find("Application is shutting down"), std::string::npos);
        EXPECT_EQ(server_->Stderr(), "");
        // The one tick of a zero interval, then the final save, with the logs written out.
        const std::string schedule = server_->ReadFile(ServerProcess::LogPath("schedule.log"));
        EXPECT_NE(schedule.find("Global TRACE Schedule start."), std::string::npos) << schedule;
        EXPECT_NE(schedule.find("Global TRACE Schedule end."), std::string::npos) << schedule;
        EXPECT_NE(server_->ReadFile(ServerProcess::LogPath("log.log")).find("SaveDatabase=True"), std::string::npos);
        EXPECT_TRUE(server_->Exists("database.vddb"));
    }
}

TEST_F(HostTest, ASecondSignalDoesNotCutTheShutdownShort) {
    ServerOptions options;
    options.Files = {{"file/Big v1.0_windows.zip", std::string(64 << 20, 'x')}};
    // The reader never takes the rest of its 64 MiB, so it is this limit of 2 s that ends the
    // drain; the 40 s below are only a bound for the test.
    options.Environment = {{"VALDROME_SHUTDOWN_TIMEOUT_MS", "2000"}};
    StartServer(options);
    // A reader that stops taking bytes keeps its answer, and so the drain, under way.
    const int fd = StartDownloadThroughSmallWindow("/f/Big");
    ASSERT_GE(fd, 0);

    ::kill(server_->Pid(), SIGTERM);
    // Waiting for the notice makes sure that the second signal arrives during the shutdown and not
    // together with the first.
    ASSERT_TRUE(server_->WaitForStdout("Application is shutting down"));
    ::kill(server_->Pid(), SIGINT);
    auto code = server_->WaitExit(40s);
    ::close(fd);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << server_->Stderr();
    EXPECT_EQ(server_->Stderr(), "");
    EXPECT_TRUE(server_->Exists("database.vddb"));  // the final save came after the drain
}

TEST_F(HostTest, TheStopRefusesNewConnectionsAtOnceWhileADownloadDrains) {
    ServerOptions options;
    options.Files = {{"file/Big v1.0_windows.zip", std::string(64 << 20, 'x')}};
    // Long enough that the drain is still under way when the port is tried below; with a short
    // limit the process could be gone, and the refusal would prove nothing.
    options.Environment = {{"VALDROME_SHUTDOWN_TIMEOUT_MS", "20000"}};
    StartServer(options);
    const int fd = StartDownloadThroughSmallWindow("/f/Big");
    ASSERT_GE(fd, 0);

    ::kill(server_->Pid(), SIGTERM);
    ASSERT_TRUE(server_->WaitForStdout("Application is shutting down"));
    // A proxy sees the refusal at once and tries elsewhere, while the download still drains.
    EXPECT_EQ(ConnectError(server_->Port()), ECONNREFUSED);
    // Has to be checked before the close, which ends the download and with it the reason to keep
    // running.
    EXPECT_TRUE(server_->Running());
    ::close(fd);
    auto code = server_->WaitExit(40s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << server_->Stderr();
}

TEST_F(HostTest, AReaderThatStopsReadingIsCutSoonAfterTheGrace) {
    ServerOptions options;
    options.Files = {{"file/Big v1.0_windows.zip", std::string(64 << 20, 'x')}};
    // At this rate the megabytes that the kernel queues for the socket would keep a reader that
    // takes nothing for many seconds, were they counted as read.
    options.Environment = {{"VALDROME_MIN_RATE_GRACE_MS", "1000"}, {"VALDROME_MIN_RESPONSE_RATE", "200000"}};
    StartServer(options);
    HttpClient client(server_->Port());
    // Taken before the request is sent, so the time measured is never shorter than the server's
    // own and the check against the 1 s grace cannot fail by a late start.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send(HttpClient::Format("GET", "/f/Big")));
    char some[1024];
    ASSERT_GT(::recv(client.Descriptor(), some, sizeof some, 0), 0);  // the head has come; now nothing is read

    // The cut resets the connection, which the reader sees without reading the bytes before it.
    pollfd wait{client.Descriptor(), 0, 0};
    // No events are asked for, yet poll reports errors and hang-ups regardless, so unread data
    // does not wake it. The result 1 means that the connection ended; 0 would mean that the 6 s
    // ran out.
    ASSERT_EQ(::poll(&wait, 1, 6000), 1) << "the stalled reader was not cut within 6 s of its request";
    EXPECT_TRUE(wait.revents & (POLLERR | POLLHUP));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 1s) << "cut before the grace";
    EXPECT_TRUE(server_->Running());
}

TEST_F(HostTest, ADownloadIsAnsweredWhileALongSaveRunsOnTheOneWorker) {
    // Many records make the save long: it copies, writes and compresses them all, then waits
    // for the disk.
    std::string records = "{";
    // Builds one JSON object with distinct keys: the first is "1000000::1.0::windows", and every
    // later one is preceded by a comma, up to 1399999.
    for (int i = 0; i < 400'000; ++i)
        records += (i ? ",\"" : "\"") + std::to_string(1'000'000 + i) +
                   R"(::1.0::windows":{"Counter":7,"LastAccess":"2026-12-01T10:00:00+00:00"})";
    records += "}";
    ServerOptions options;
    // The database is in place before the start, so the server has these records loaded when the
    // save is asked for.
    options.Files = {{"file/Tool v1.0_windows.zip", "zip"}, {"database.vddb", Gzip(records)}};
    // With a single worker, a save that ran on it would hold up each other request until it was
    // done.
    options.Environment = {{"VALDROME_THREADS", "1"}};
    StartServer(options);
    HttpClient saving(server_->Port());
    ASSERT_TRUE(saving.Send(HttpClient::Format("GET", "/c/save")));
    // The save holds ./tmp from its start until the new file is moved into place.
    for (auto until = std::chrono::steady_clock::now() + 20s; !server_->Exists("tmp");) {
        // Checked every millisecond so as not to miss the time in which the folder exists; the 20
        // s only keep a save that never starts from hanging the test.
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the save never began";
        std::this_thread::sleep_for(1ms);
    }
    // A connection of its own, because the first one is still waiting for the answer to its save.
    HttpClient downloading(server_->Port());
    auto answer = downloading.Get("/f/Tool");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Body, "zip");
    // With the download already answered, the folder proves that the save was still running. This
    // needs a save that outlasts one small request, so the number of records must stay large.
    EXPECT_TRUE(server_->Exists("tmp")) << "the download waited for the save";
    auto saved = saving.ReadResponse(false, 60s);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Body, R"({"Command":"SaveDatabase","Success":true,"Message":null})");
    // The blocking pool's thread is a worker for the log, as the loops are.
    EXPECT_EQ(server_->Stop(SIGINT), 0);
    // Read after the stop, when the logs have been written out.
    const std::string log = server_->ReadFile(ServerProcess::LogPath("log.log"));
    const auto line = log.find("] Global TRACE SaveDatabase=True");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.rfind("[Worker ", line), std::string::npos) << log;
}

TEST_F(HostTest, ClientsThatHangUpMidDownloadDoNotEndTheProcess) {
    ServerOptions options;
    options.Files = {{"file/Big v1.0_windows.zip", std::string(8 << 20, 'x')}};
    StartServer(options);
    for (int i = 0; i < 20; ++i) {
        // The small window keeps the server in the middle of its send when the reset comes.
        const int fd = StartDownloadThroughSmallWindow("/f/Big");
        ASSERT_GE(fd, 0);
        linger reset{1, 0};  // close with RST: the server's next write meets a broken pipe
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    // A fresh client shows that the server still accepts and answers after the twenty resets.
    HttpClient client(server_->Port());
    auto answer = client.Get("/");
    ASSERT_TRUE(answer) << server_->Stderr();
    EXPECT_EQ(answer->Status, 200);
    EXPECT_TRUE(server_->Running());
}

TEST_F(HostTest, NegativeMillisecondIntervalNeverTicks) {
    // Minus one millisecond is accepted as "no ticks", whereas minus two is among the start-up
    // failures below.
    StartServer({.ConfigJson = R"({"FlushInterval":"-00:00:00.001"})"});
    EXPECT_EQ(server_->Stop(SIGTERM), 0);
    EXPECT_EQ(server_->ReadFile(ServerProcess::LogPath("schedule.log")).find("Schedule start."), std::string::npos);
    EXPECT_TRUE(server_->Exists("database.vddb"));  // the final save still happens
}

struct StartFailure {
    const char* name;
    // Holds the settings text as it is, valid JSON or not; nullopt is the case without any.
    std::optional<std::string> config;
    bool servedFolder;
    const char* message;
};

// Shown by the test listing in place of the case's raw bytes.
void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.name; }

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {};

// Start-up has to fail before it leaves a trace: no log folder, no database and no temporary
// folder. The message is matched as a fragment of the standard error output.
TEST_P(StartFailureTest, EndsBeforeListeningAndCreatesNothing) {
    const auto& failure = GetParam();
    ServerProcess server({.ConfigJson = failure.config, .CreateServedFolder = failure.servedFolder});
    EXPECT_FALSE(server.Start());
    auto code = server.WaitExit(20s);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_NE(server.Stderr().find(failure.message), std::string::npos) << server.Stderr();
    EXPECT_FALSE(server.Exists("Logs"));
    EXPECT_FALSE(server.Exists("database.vddb"));
    EXPECT_FALSE(server.Exists("tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, StartFailureTest,
    ::testing::Values(StartFailure{"NoFile", std::nullopt, true, "Cannot load config from file."},
                      StartFailure{"NotJson", std::string("{\"ServicePort\":"), true, "Cannot load config from file."},
                      StartFailure{"JsonNull", std::string("null"), true, "Cannot load config from file."},
                      StartFailure{"TrailingComma", std::string("{\"AllowRobot\":true,}"), true,
                                   "Cannot load config from file."},
                      StartFailure{"IntervalTooLong", std::string(R"({"FlushInterval":"50.00:00:00"})"), true,
                                   "dueTime"},
                      StartFailure{"IntervalTooNegative", std::string(R"({"FlushInterval":"-00:00:00.002"})"), true,
                                   "dueTime"},
                      StartFailure{"FileSourceNull", std::string(R"({"FileSource":null})"), true, "FileSource"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostStartTest, LongestIntervalIsAccepted) {
    // The longest interval in milliseconds: 49 days, 17 h, 2 min and 47.294 s make 4,294,967,294,
    // which is 2^32 - 2. The 50 days refused above are 4,320,000,000.
    ServerProcess server({.ConfigJson = R"({"FlushInterval":"49.17:02:47.2940000"})"});
    ASSERT_TRUE(server.Start()) << server.Stderr();
    EXPECT_EQ(server.Stop(SIGINT), 0);
}

TEST(HostStartTest, PortInUseFailsStartUp) {
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the kernel picks a free one; getsockname then reads back which.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);

    ServerProcess server({.Port = port});
    EXPECT_FALSE(server.Start());
    // The holder is closed only after the server has ended, so the port stays taken during the
    // whole start-up attempt.
    auto code = server.WaitExit(20s);
    ::close(holder);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_NE(server.Stderr().find("Failed to bind to address http://127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << server.Stderr();
    EXPECT_NE(server.Stdout().find("Unable to start the host"), std::string::npos) << server.Stdout();
    EXPECT_FALSE(server.Exists("database.vddb"));  // no Dispose: nothing saved
}

TEST(HostStartTest, ASecondServerOnTheSamePortFailsToStart) {
    // Run for the loopback address alone and for all interfaces, since the two bind different
    // addresses.
    for (const bool localhostOnly : {true, false}) {
        ServerProcess first({.LocalhostOnly = localhostOnly});
        ASSERT_TRUE(first.Start()) << first.Stderr();
        const std::string port = std::to_string(first.Port());
        // The second server's settings name the first one's port; for port 5000 the text is
        // {"LocalhostOnly":true,"ServicePort":5000}.
        ServerProcess second({.ConfigJson = std::string("{\"LocalhostOnly\":") + (localhostOnly ? "true" : "false") +
                                            ",\"ServicePort\":" + port + "}",
                              .AddListenSettings = false});
        EXPECT_FALSE(second.Start()) << "a second server shares the port";
        auto code = second.WaitExit(20s);
        ASSERT_TRUE(code);
        EXPECT_NE(*code, 0);
        // Only the start of the message is compared, because the address after it depends on the
        // mode; the port is looked for separately.
        EXPECT_NE(second.Stderr().find("Failed to bind to address http://"), std::string::npos) << second.Stderr();
        EXPECT_NE(second.Stderr().find(":" + port), std::string::npos) << second.Stderr();
        // Asked after the second process has ended, to show that its failed bind did not disturb
        // the first server.
        HttpClient client(first.Port());
        EXPECT_TRUE(client.Get("/x")) << "the first server stopped serving";
        EXPECT_EQ(first.Stop(SIGINT), 0);
    }
}

}  // namespace
}  // namespace Valdrome::E2e
