/*
 * Drives LogHelper through its static calls and reads the files back: which logger writes where,
 * when lines reach the disk, and what happens to them on a flush, a shutdown, a new configuration
 * or a hanging write. The configuration is shared by the whole process, so the fixture sets it up
 * on a fresh folder before each of its tests and shuts it down afterwards. Buffered lines reach
 * their file when the buffer fills, on Flush, Shutdown or Configure, or after the timeout, and a
 * test brings about one of these before it expects them there.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spdlog/logger.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "logging/LogFiles.hpp"
#include "logging/LogHelper.hpp"
#include "support/Poll.hpp"

namespace Valdrome::Utilities {
namespace {

using namespace std::chrono_literals;
using Testing::LocalMoment;
using Testing::MessageOf;

// The folder is a member, so it exists before SetUp configures the log and is removed only after
// TearDown has shut it down. Lines written out by that Shutdown still find their folder.
class LogHelperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Testing::UseTestTimeZone(); }

    void SetUp() override { LogHelper::Configure(Settings()); }
    void TearDown() override { LogHelper::Shutdown(); }

    // Hands out a new object each time, so a test can change one setting and configure again while
    // keeping the same folder.
    LogSettings Settings() const {
        LogSettings settings;
        settings.Folder = folder_.Path();
        return settings;
    }
    static void Info(const std::string& logger, const std::string& message) {
        LogHelper::GetLogger(logger)->info(std::string_view(message));
    }

    Testing::LogFolder folder_;
};

TEST_F(LogHelperTest, ProgramLinesCarryThreadSourceAndLevelWord) {
    // The lines carry the name of the thread that logs, so a thread of its own is named and the
    // test's own thread keeps its name. The join makes sure all three calls are done before the
    // flush.
    std::thread([] {
        pthread_setname_np(pthread_self(), "Saver");
        LogHelper::Log("Global", "Trace", "SaveDatabase=True");
        LogHelper::LogSchedule("Global", "Trace", "Schedule start.");
        LogHelper::LogSchedule(std::nullopt, std::nullopt, std::nullopt);
    }).join();
    ASSERT_TRUE(LogHelper::Flush());

    const auto standard = folder_.Lines("log");
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_TRUE(Testing::HasLayout(standard[0], "INFO")) << standard[0];
    EXPECT_EQ(MessageOf(standard[0]), "[Saver] Global TRACE SaveDatabase=True");
    const auto schedule = folder_.Lines("schedule");
    ASSERT_EQ(schedule.size(), 2u);
    EXPECT_EQ(MessageOf(schedule[0]), "[Saver] Global TRACE Schedule start.");
    // Absent parts leave their separating spaces behind: three nulls give three spaces after the
    // thread name.
    EXPECT_EQ(MessageOf(schedule[1]), "[Saver]   ");
}

// The arguments come as file, agent, address and referrer, while the line has the order F, IP, R,
// A. Each null leaves its key with nothing after the equals sign.
TEST_F(LogHelperTest, DownloadLineOrdersItsPartsAndWritesNullAsNothing) {
    LogHelper::LogDownload("./file/Tool v1.2_windows.zip", "curl/8.0", "10.0.0.5", std::nullopt);
    LogHelper::LogDownload(std::nullopt, std::nullopt, "::1", "https://example.org/");
    ASSERT_TRUE(LogHelper::Flush());
    const auto lines = folder_.Lines("download");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[0]), "F=./file/Tool v1.2_windows.zip;IP=10.0.0.5;R=;A=curl/8.0");
    EXPECT_EQ(MessageOf(lines[1]), "F=;IP=::1;R=https://example.org/;A=");
}

TEST_F(LogHelperTest, EachLoggerWritesItsOwnFile) {
    Info("Api", "a");
    Info("Download", "d");
    Info("Schedule", "s");
    Info("Standard", "l");
    Info("Other", "nowhere");  // no rule but error.log's, and that wants warnings
    ASSERT_TRUE(LogHelper::Flush());
    for (const auto& [base, message] : {std::pair{"api", "a"}, {"download", "d"}, {"schedule", "s"}, {"log", "l"}}) {
        const auto lines = folder_.Lines(base);
        ASSERT_EQ(lines.size(), 1u) << base;
        EXPECT_EQ(MessageOf(lines[0]), message);
    }
    // Asks for the file and not for its lines: error.log must not even be created.
    EXPECT_FALSE(folder_.AnyFile("error"));
    EXPECT_EQ(folder_.DayFolders().size(), 1u);
}

// Tries a string_view, a string and a call with an explicit level. If the text were taken as a
// format, "{{}}" would shrink to "{}" and the other two would lack their arguments.
TEST_F(LogHelperTest, PlainTextCallsWriteBracesUnchanged) {
    const auto api = LogHelper::GetLogger("Api");
    api->info(std::string_view("{} {0}"));
    api->info(std::string("{:x}"));
    api->log(spdlog::level::info, std::string_view("{{}}"));
    ASSERT_TRUE(LogHelper::Flush());
    const auto lines = folder_.Lines("api");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(MessageOf(lines[0]), "{} {0}");
    EXPECT_EQ(MessageOf(lines[1]), "{:x}");
    EXPECT_EQ(MessageOf(lines[2]), "{{}}");
}

TEST_F(LogHelperTest, TheTwentiethLineWritesAllTwenty) {
    for (int i = 1; i <= 19; ++i) Info("Api", "line " + std::to_string(i));
    EXPECT_FALSE(folder_.AnyFile("api")) << "19 lines stay in the buffer";
    Info("Api", "line 20");
    // Read without a flush: the 20th line alone must have caused the write.
    const auto lines = folder_.Lines("api");
    ASSERT_EQ(lines.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(MessageOf(lines[i]), "line " + std::to_string(i + 1));

    Info("Api", "line 21");
    EXPECT_EQ(folder_.Lines("api").size(), 20u);
    ASSERT_TRUE(LogHelper::Flush());
    EXPECT_EQ(folder_.Lines("api").size(), 21u);
}

// Together these are 20 lines, enough to fill a buffer shared by both files. Neither file may
// exist yet, so each has its own count.
TEST_F(LogHelperTest, BuffersOfTheFilesAreCountedApart) {
    for (int i = 0; i < 10; ++i) Info("Api", "a");
    for (int i = 0; i < 10; ++i) Info("Download", "d");
    EXPECT_FALSE(folder_.AnyFile("api"));
    EXPECT_FALSE(folder_.AnyFile("download"));
}

TEST_F(LogHelperTest, ALineGoesToTheDayFolderOfItsOwnMoment) {
    const auto api = LogHelper::GetLogger("Api");
    // The moment is passed in explicitly, and it decides the folder, not the clock at the time of
    // the call.
    api->log(LocalMoment(2026, 12, 19, 23, 59, 59, 900000), {}, spdlog::level::info, "before midnight");
    api->log(LocalMoment(2026, 12, 20, 0, 0, 0, 100000), {}, spdlog::level::info, "after midnight");
    // Goes back to the 19th after a line of the 20th, so the log has to return to a folder it has
    // already left.
    api->log(LocalMoment(2026, 12, 19, 23, 59, 59, 950000), {}, spdlog::level::info, "late line");
    ASSERT_TRUE(LogHelper::Flush());

    const auto first = Testing::SplitLines(Testing::ReadAll(folder_.Path() / "2026-12-19" / "api.log"));
    EXPECT_EQ(first, (std::vector<std::string>{"[23:59:59.9000] INFO\tbefore midnight", "[23:59:59.9500] INFO\tlate line"}));
    const auto second = Testing::SplitLines(Testing::ReadAll(folder_.Path() / "2026-12-20" / "api.log"));
    EXPECT_EQ(second, (std::vector<std::string>{"[00:00:00.1000] INFO\tafter midnight"}));
}

TEST_F(LogHelperTest, WarningsOfEveryLoggerAlsoReachErrorLogAtOnce) {
    for (const auto* name : {"Api", "Download", "Schedule", "Standard"}) Info(name, "info only");
    LogHelper::Log("Global", "Trace", "program line");
    ASSERT_TRUE(LogHelper::Flush());
    EXPECT_FALSE(folder_.AnyFile("error")) << "no warning, no error.log";

    LogHelper::GetLogger("Api")->warn(std::string_view("slow"));
    // "Somewhere" has no file of its own. Its critical line must still reach error.log, with the
    // level word FATAL, while its debug line appears nowhere.
    LogHelper::GetLogger("Somewhere")->log(spdlog::level::critical, std::string_view("down"));
    LogHelper::GetLogger("Somewhere")->log(spdlog::level::debug, std::string_view("chatter"));
    LogHelper::LogError(*LogHelper::GetLogger("Standard"), spdlog::level::err, "save failed",
                        std::runtime_error("disk full"));
    const auto errors = folder_.Lines("error");  // unbuffered: no flush
    ASSERT_EQ(errors.size(), 3u);
    // The TAB at the end is the empty error field; the line that was given an exception has its
    // description there.
    EXPECT_EQ(MessageOf(errors[0]), "slow\t");
    EXPECT_EQ(MessageOf(errors[1]), "down\t");
    EXPECT_NE(errors[1].find("] FATAL\t"), std::string::npos);
    EXPECT_EQ(MessageOf(errors[2]), "save failed\tstd::runtime_error: disk full");

    ASSERT_TRUE(LogHelper::Flush());
    // The warning stands in api.log too, after the earlier "info only" line and without the error
    // field.
    EXPECT_EQ(MessageOf(folder_.Lines("api").back()), "slow") << "no rule is final";
}

TEST_F(LogHelperTest, RequestDataCannotForgeLines) {
    // File, agent and referrer each carry control characters. The CR LF in the file name would
    // split the line in two if written raw, so a count of one line is the main check; the TAB is
    // allowed to stay.
    LogHelper::LogDownload("./file/a\r\n[13:05:07.1234] INFO\tF=forged", "agent\n\xC2\x85\xE2\x80\xA8", "1.2.3.4", "\x1b[2J");
    ASSERT_TRUE(LogHelper::Flush());
    const auto lines = folder_.Lines("download");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "F=./file/a%0D%0A[13:05:07.1234] INFO\tF=forged;IP=1.2.3.4;R=%1B[2J;A=agent%0A%C2%85%E2%80%A8");
}

TEST_F(LogHelperTest, ShutdownWritesBuffersAndDropsLaterLines) {
    // The same logger object is used before and after Shutdown, as by a caller that keeps its
    // logger.
    const auto api = LogHelper::GetLogger("Api");
    api->info(std::string_view("kept"));
    LogHelper::Shutdown();
    // No Flush was called, so Shutdown itself wrote the waiting line.
    ASSERT_EQ(folder_.Lines("api").size(), 1u);

    api->info(std::string_view("dropped"));
    api->error(std::string_view("dropped too"));
    LogHelper::Log("Global", "Trace", "dropped as well");
    // After Shutdown nothing is waiting, and Flush reports success.
    EXPECT_TRUE(LogHelper::Flush());
    // Configuring the same folder again shows that the later lines were dropped and not held back:
    // none of them turns up after this flush.
    LogHelper::Configure(Settings());
    ASSERT_TRUE(LogHelper::Flush());
    const auto lines = folder_.Lines("api");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "kept");
    EXPECT_FALSE(folder_.AnyFile("error"));
    EXPECT_FALSE(folder_.AnyFile("log"));
}

TEST_F(LogHelperTest, ReconfiguringWritesOutTheEarlierBuffers) {
    Info("Api", "old folder");
    Testing::LogFolder other;
    auto settings = Settings();
    // This subfolder does not exist yet; the log has to create it.
    settings.Folder = other.Path() / "Logs";
    LogHelper::Configure(settings);
    Info("Api", "new folder");
    // Writes the new line while its folder is still there: "other" is removed at the end of the
    // test body, before TearDown shuts the log down.
    ASSERT_TRUE(LogHelper::Flush());
    EXPECT_EQ(folder_.Lines("api").size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(other.Path() / "Logs"));
}

TEST(LogHelperUnconfiguredTest, LoggersWriteNothingBeforeConfigure) {
    Testing::LogFolder folder;
    // This test has no fixture to configure the log. The call makes sure of the unconfigured
    // state, whatever test ran earlier in the process.
    LogHelper::Shutdown();
    const auto api = LogHelper::GetLogger("Api");
    ASSERT_NE(api, nullptr);
    // A second request for the name gives the same object, also before any configuration.
    EXPECT_EQ(LogHelper::GetLogger("Api"), api);
    api->info(std::string_view("too early"));
    api->error(std::string_view("too early"));
    LogHelper::Configure(LogSettings{folder.Path()});
    ASSERT_TRUE(LogHelper::Flush());
    // Configure alone creates no day folder, and the two early lines, the error included, were not
    // kept for later.
    EXPECT_TRUE(folder.DayFolders().empty()) << "no folder before its first line";
    LogHelper::Shutdown();
}

TEST(LogHelperDefaultsTest, LogsLieBesideTheExecutable) {
    const auto settings = LogHelper::DefaultSettings();
    // /proc/self/exe is a link to the running program, so the expected folder does not depend on
    // the working directory.
    EXPECT_EQ(settings.Folder, std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Logs");
    // 100 * 1024 * 1024 bytes.
    EXPECT_EQ(settings.RollOverSize, 104857600u);
    EXPECT_EQ(settings.BufferSize, 20u);
    EXPECT_EQ(settings.FlushTimeout, std::chrono::hours(1));
}

TEST_F(LogHelperTest, FlushGivesUpWaitingWhenTheFileHangs) {
    // A named pipe without a reader stands for a hung disk: opening it for writing blocks.
    const auto day = folder_.Path() / "2026-12-19";
    std::filesystem::create_directories(day);
    ASSERT_EQ(::mkfifo((day / "api.log").c_str(), 0600), 0);
    // The date matches the folder made above, which leads the write to the pipe.
    LogHelper::GetLogger("Api")->log(LocalMoment(2026, 12, 19, 13, 5, 7), {}, spdlog::level::info, "stuck");
    // The write cannot finish, so Flush has to come back with false after its 100 ms instead of
    // hanging with it.
    EXPECT_FALSE(LogHelper::Flush(100ms));

    // A reader lets the write through; the line arrives whole.
    const int reader = ::open((day / "api.log").c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the open return at once. The flag is cleared right after, so that the reads
    // below wait for data.
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, 0);
    std::string received;
    char chunk[256];
    // One read may return just a part of the line, so the loop collects until CR LF has arrived.
    while (received.find("\r\n") == std::string::npos) {
        const ssize_t got = ::read(reader, chunk, sizeof chunk);
        ASSERT_GT(got, 0);
        received.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(received, "[13:05:07.0000] INFO\tstuck\r\n");
    EXPECT_TRUE(LogHelper::Flush());
    // Comes before the reader is closed, since writing to a pipe that has no reader raises
    // SIGPIPE.
    LogHelper::Shutdown();
    ::close(reader);
}

// The number of the system call the thread waits in; -1 when it runs or the number is not known.
long WaitingSyscall(pid_t thread) {
    // For a running thread the file holds a word instead of a number, and the extraction fails.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    // A failed extraction may set the number to 0, which is itself a valid system call, so -1 is
    // returned explicitly.
    return in >> number ? number : -1;
}

TEST_F(LogHelperTest, AThreadWhoseBufferFillsDoesNotWaitForAnotherThreadsWrite) {
    // A named pipe without a reader stands for a hung disk: opening it for writing blocks.
    const auto day = folder_.Path() / "2026-12-19";
    std::filesystem::create_directories(day);
    ASSERT_EQ(::mkfifo((day / "api.log").c_str(), 0600), 0);
    const auto api = LogHelper::GetLogger("Api");
    const auto moment = LocalMoment(2026, 12, 19, 13, 5, 7);
    // Carries the kernel's thread id out of the thread. /proc is keyed by that id, which
    // std::thread::id does not give in a portable way.
    std::promise<pid_t> stuckThread;
    std::thread stuck([&] {
        stuckThread.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
        for (int i = 0; i < 20; ++i) api->log(moment, {}, spdlog::level::info, "first batch");  // the 20th writes
    });
    const pid_t tid = stuckThread.get_future().get();
    // Waits until the first thread really hangs in opening the pipe. If the second thread started
    // sooner, the two batches could mix and the test would not show what it claims.
    for (auto until = std::chrono::steady_clock::now() + 20s; WaitingSyscall(tid) != SYS_openat;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the first batch's write never began";
        std::this_thread::yield();
    }
    // Another thread fills the next batch meanwhile: it must go on, not wait for that write.
    auto other = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i) api->log(moment, {}, spdlog::level::info, "second batch");
    });
    // Does not end the test on failure: the reader below must still be opened so that both threads
    // can finish. Leaving here would destroy a std::thread that has not been joined, which
    // terminates the process.
    EXPECT_EQ(other.wait_for(10s), std::future_status::ready) << "a logging thread waited for another thread's write";

    const int reader = ::open((day / "api.log").c_str(), O_RDONLY | O_NONBLOCK);  // lets the writes through
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, 0);
    stuck.join();
    other.get();
    // Closes the log's end of the pipe. The read loop below then meets the end of the data, where
    // it would otherwise wait forever.
    LogHelper::Shutdown();
    std::string received;
    char chunk[4096];
    for (ssize_t got; (got = ::read(reader, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(got));
    ::close(reader);
    // Both batches of 20 arrived. They are short enough to rest in the pipe's buffer until they
    // are read here.
    EXPECT_EQ(Testing::SplitLines(received).size(), 40u);
}

TEST_F(LogHelperTest, AQuietBufferIsWrittenOutAfterTheFlushTimeout) {
    auto settings = Settings();
    // A single line does not fill the buffer and no Flush is called, so the line depends on this
    // timeout, shortened from the default of an hour.
    settings.FlushTimeout = 50ms;
    LogHelper::Configure(settings);
    Info("Download", "quiet");
    // The timer thread writes it; poll with a generous bound instead of sleeping a fixed time.
    // The file exists from the moment it is opened, before its line is written: wait for the line.
    ASSERT_TRUE(Tests::PollUntil([&] { return !folder_.Lines("download").empty(); }));
    const auto lines = folder_.Lines("download");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "quiet");
}

}  // namespace
}  // namespace Valdrome::Utilities
