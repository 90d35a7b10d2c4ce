/*
 * Lets eight threads log to the one "Api" log at the same time and then reads its files back, to
 * show that lines are neither lost, torn nor reordered. Each test configures LogHelper on a folder
 * of its own, joins the writers, and shuts the log down before the final count, since lines may
 * wait in a buffer until then.
 */
#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogFiles.hpp"
#include "logging/LogHelper.hpp"

namespace Valdrome::Utilities {
namespace {

TEST(LogConcurrencyTest, EightWritersLoseAndTearNoLine) {
    constexpr int Threads = 8;
    constexpr int LinesPerThread = 5000;
    Testing::LogFolder folder;
    LogSettings settings;
    settings.Folder = folder.Path();
    settings.RollOverSize = 64 * 1024;  // many roll-overs while the writers race
    LogHelper::Configure(settings);

    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            const auto api = LogHelper::GetLogger("Api");
            for (int i = 0; i < LinesPerThread; ++i) {
                // Writer and number identify the line when it is read back. The closing "{}" must
                // come through as text, and a line cut short would lack it.
                const std::string message = "writer " + std::to_string(t) + " line " + std::to_string(i) + " {}";
                api->info(std::string_view(message));
                if (i % 1000 == 0) LogHelper::Flush();
                // True for i = 0 and i = 2500, so each writer adds two warnings. That is the "+ 2"
                // in the count of api lines and the "* 2" in that of error lines.
                if (i % 2500 == 0) api->warn(std::string_view(message));
            }
        });
    for (auto& writer : writers) writer.join();
    LogHelper::Shutdown();

    std::vector<int> next(Threads, 0);
    const auto lines = folder.Lines("api");
    // 8 * 5002 = 40016 lines, warnings included.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Threads * (LinesPerThread + 2)));
    for (const auto& line : lines) {
        const bool warning = Testing::HasLayout(line, "WARN");
        ASSERT_TRUE(warning || Testing::HasLayout(line, "INFO")) << "torn line: " << line;
        int writer = -1, number = -1, end = 0;
        const std::string message = Testing::MessageOf(line);
        // %n stores how many characters were read, and only if all before it matched. With a part
        // missing, end stays 0; with text of another line appended, end falls short of the size.
        // Either way the next check fails.
        std::sscanf(message.c_str(), "writer %d line %d {}%n", &writer, &number, &end);
        ASSERT_EQ(static_cast<std::size_t>(end), message.size()) << "torn line: " << line;
        ASSERT_TRUE(writer >= 0 && writer < Threads) << line;
        // A warning repeats the number of the info line just before it, so counting it would break
        // the sequence.
        if (warning) continue;
        EXPECT_EQ(number, next[writer]) << "writer " << writer << " out of order";
        // Continues from the number actually read, so that one gap is reported once and not again
        // for every later line.
        next[writer] = number + 1;
    }
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(next[t], LinesPerThread);
    EXPECT_EQ(folder.Lines("error").size(), static_cast<std::size_t>(Threads * 2));
}

TEST(LogConcurrencyTest, EveryFullBufferIsWrittenOutWhateverTheRace) {
    constexpr int Threads = 8;
    constexpr int LinesPerThread = 5000;
    Testing::LogFolder folder;
    LogSettings settings;
    settings.Folder = folder.Path();
    LogHelper::Configure(settings);
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([] {
            const auto api = LogHelper::GetLogger("Api");
            for (int i = 0; i < LinesPerThread; ++i) api->info(std::string_view("a line"));
        });
    for (auto& writer : writers) writer.join();
    // No flush yet: only the lines of a buffer not yet full may wait.
    const size_t inFile = folder.Lines("api").size();
    // At most BufferSize - 1 lines may be missing. With a buffer of 20, the file must already hold
    // 39981 of the 40000 lines.
    EXPECT_GT(inFile + settings.BufferSize, static_cast<size_t>(Threads * LinesPerThread));
    LogHelper::Shutdown();
    EXPECT_EQ(folder.Lines("api").size(), static_cast<size_t>(Threads * LinesPerThread));
}

TEST(LogConcurrencyTest, LinesOfManyThreadsReachTheFileInTheOrderTheyWereLogged) {
    constexpr int Threads = 8;
    constexpr int LinesPerThread = 2000;
    Testing::LogFolder folder;
    LogSettings settings;
    settings.Folder = folder.Path();
    LogHelper::Configure(settings);

    // The test lock gives the lines one order across all threads; the file must keep it.
    std::mutex order;
    int next = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&] {
            const auto api = LogHelper::GetLogger("Api");
            for (int i = 0; i < LinesPerThread; ++i) {
                // The lock has to cover both the increment and the logging call. Between the two,
                // another thread could otherwise log a higher number first.
                const std::lock_guard lock(order);
                api->info(std::string_view("line " + std::to_string(next++)));
            }
        });
    for (auto& writer : writers) writer.join();
    LogHelper::Shutdown();

    const auto lines = folder.Lines("api");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Threads * LinesPerThread));
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(Testing::MessageOf(lines[i]), "line " + std::to_string(i)) << "out of order at line " << i;
}

}  // namespace
}  // namespace Valdrome::Utilities
