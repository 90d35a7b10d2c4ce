/*
 * Drives the log sinks directly, without a logger, and checks what ends up on disk. Lines go from
 * Write either straight into a DayFolderFileSink or into a BufferingSink that passes whole batches
 * on to one, and the tests then read back the files of the day folder. Message times come from the
 * fixed moment_, while the time-out test steps a separate steady clock by hand, so the expected
 * text and deadlines do not depend on when the tests run.
 */
#include <gtest/gtest.h>

#include <spdlog/details/log_msg.h>

#include <string>

#include "logging/BufferingSink.hpp"
#include "logging/DayFolderFileSink.hpp"
#include "logging/LineFormatter.hpp"
#include "logging/LogFiles.hpp"

namespace Valdrome::Utilities {
namespace {

using namespace std::chrono_literals;
using Testing::LocalMoment;
using Testing::MessageOf;

// A hand-stepped clock for the flush time-out.
BufferingSink::SteadyTime fakeNow{};
BufferingSink::SteadyTime FakeNow() { return fakeNow; }

// log_msg only views its text, so the text must outlive the call. A temporary std::string argument
// does, since it lives to the end of the full expression.
void Write(spdlog::sinks::sink& sink, std::chrono::system_clock::time_point moment, std::string_view message,
           spdlog::level::level_enum level = spdlog::level::info) {
    sink.log(spdlog::details::log_msg(moment, {}, "Test", level, spdlog::string_view_t(message.data(), message.size())));
}

class SinkTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, so the time zone is set by the time moment_
    // is initialised.
    static void SetUpTestSuite() { Testing::UseTestTimeZone(); }

    std::shared_ptr<DayFolderFileSink> File(const std::string& base, std::uint64_t rollOverSize) {
        auto file = std::make_shared<DayFolderFileSink>(base, std::make_unique<LineFormatter>());
        file->Open(folder_.Path(), rollOverSize);
        return file;
    }
    // Must name the same date as moment_, because the day folder follows the time of the message
    // and not today's date.
    std::filesystem::path Day() const { return folder_.Path() / "2026-12-19"; }

    const std::chrono::system_clock::time_point moment_ = LocalMoment(2026, 12, 19, 13, 5, 7);
    Testing::LogFolder folder_;
};

TEST_F(SinkTest, FlushTimeoutSlidesWithEveryLine) {
    BufferingSink buffer(File("api", DayFolderFileSink::DefaultRollOverSize), std::make_unique<LineFormatter>());
    buffer.Open(20, 1h);
    // Must come before the first Write, or that line's deadline would be taken from the real
    // clock.
    buffer.SetClock(&FakeNow);
    const auto start = BufferingSink::SteadyTime{} + 100h;
    EXPECT_FALSE(buffer.Deadline());

    fakeNow = start;
    Write(buffer, moment_, "13:05");
    EXPECT_EQ(buffer.Deadline(), start + 1h);
    fakeNow = start + 30min;
    Write(buffer, moment_, "13:35");
    EXPECT_EQ(buffer.Deadline(), start + 90min);

    buffer.FlushIfQuiet(start + 1h);
    // Neither call may flush: the first is the deadline the first line alone would have had, the
    // second is one millisecond short of the new one.
    buffer.FlushIfQuiet(start + 90min - 1ms);
    EXPECT_FALSE(folder_.AnyFile("api")) << "the second line restarted the time-out";
    buffer.FlushIfQuiet(start + 90min);
    EXPECT_EQ(folder_.Lines("api").size(), 2u);
    EXPECT_FALSE(buffer.Deadline());
}

TEST_F(SinkTest, RollsOverBeforeTheWriteThatWouldReachTheLimit) {
    // Each line is 25 bytes: "[13:05:07.0000] INFO\tnn\r\n" -> 15 + 5 + 3 + 2.
    auto file = File("error", 51);
    // Seven lines at two per file: 10/11, 12/13 and 14/15 move to numbered files, and 16 stays
    // alone in error.log.
    for (int i = 10; i < 17; ++i) Write(*file, moment_, std::to_string(i), spdlog::level::warn);

    const auto files = Testing::LogFilesOf(Day(), "error");
    std::vector<std::string> names;
    for (const auto& path : files) names.push_back(path.filename().string());
    // 25 + 1 < 51: the second line joins the first; 50 + 1 reaches 51: roll over.
    EXPECT_EQ(names, (std::vector<std::string>{"error---1.log", "error---2.log", "error---3.log", "error.log"}));
    // Skips the last file, the live one, which holds a single line. Adding to i instead of
    // subtracting from size() avoids unsigned wrap-around if no file was found.
    for (std::size_t i = 0; i + 1 < files.size(); ++i) EXPECT_EQ(std::filesystem::file_size(files[i]), 50u);
    std::vector<std::string> messages;
    for (const auto& line : folder_.Lines("error")) messages.push_back(MessageOf(line));
    EXPECT_EQ(messages, (std::vector<std::string>{"10", "11", "12", "13", "14", "15", "16"}));
}

// The first batch of four lines takes 4 * 29 = 116 bytes, more than the limit of 100, yet it lands
// whole in one file. The limit is weighed between writes, so each later batch starts a new file
// and 12 lines make 3 files.
TEST_F(SinkTest, ABufferedBatchIsOneWriteAndIsNotSplit) {
    BufferingSink buffer(File("api", 100), std::make_unique<LineFormatter>());
    buffer.Open(4, 1h);
    for (int i = 0; i < 12; ++i) Write(buffer, moment_, "line " + std::to_string(i));

    const auto files = Testing::LogFilesOf(Day(), "api");
    ASSERT_EQ(files.size(), 3u);
    for (const auto& path : files) EXPECT_EQ(Testing::SplitLines(Testing::ReadAll(path)).size(), 4u) << path;
    const auto lines = folder_.Lines("api");
    ASSERT_EQ(lines.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(MessageOf(lines[i]), "line " + std::to_string(i));
}

TEST_F(SinkTest, RollOverNeverOverwritesAnEarlierFile) {
    std::filesystem::create_directories(Day());
    { std::ofstream(Day() / "api---1.log", std::ios::binary) << "from an earlier run\r\n"; }
    { std::ofstream(Day() / "api.log", std::ios::binary) << "the live file of an earlier run\r\n"; }
    auto file = File("api", 10);
    Write(*file, moment_, "new");

    EXPECT_EQ(Testing::ReadAll(Day() / "api---1.log"), "from an earlier run\r\n");
    EXPECT_EQ(Testing::ReadAll(Day() / "api---2.log"), "the live file of an earlier run\r\n");
    EXPECT_EQ(Testing::ReadAll(Day() / "api.log"), "[13:05:07.0000] INFO\tnew\r\n");
}

TEST_F(SinkTest, AppendsToTheFileOfAnEarlierRunAndDropsLinesWhenClosed) {
    std::filesystem::create_directories(Day());
    { std::ofstream(Day() / "log.log", std::ios::binary) << "earlier\r\n"; }
    auto file = File("log", DayFolderFileSink::DefaultRollOverSize);
    Write(*file, moment_, "now");
    file->Close();
    // Written after Close, so it must leave no trace in the file and raise no error.
    Write(*file, moment_, "closed");
    EXPECT_EQ(Testing::ReadAll(Day() / "log.log"), "earlier\r\n[13:05:07.0000] INFO\tnow\r\n");
}

TEST_F(SinkTest, AFolderThatCannotBeMadeLosesTheLinesQuietly) {
    { std::ofstream(folder_.Path() / "blocker") << "a file where the folder should be"; }
    auto file = std::make_shared<DayFolderFileSink>("api", std::make_unique<LineFormatter>());
    file->Open(folder_.Path() / "blocker");
    // This line is lost for good: it is not kept for the later folder, whose file holds only the
    // second message.
    EXPECT_NO_THROW(Write(*file, moment_, "nowhere"));
    // Once the folder can be made, lines are written again.
    file->Open(folder_.Path() / "Logs");
    Write(*file, moment_, "somewhere");
    EXPECT_EQ(Testing::ReadAll(folder_.Path() / "Logs" / "2026-12-19" / "api.log"), "[13:05:07.0000] INFO\tsomewhere\r\n");
}

}  // namespace
}  // namespace Valdrome::Utilities
