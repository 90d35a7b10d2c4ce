// The log files of the real binary: buffering of the api log, the flush command, shutdown,
// the line layout and the single-line rule for request data.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"

namespace Valdrome::E2e {
namespace {

// Cuts the text at each CR LF and fails the running test when something is left after the last
// one. For "a\r\nb\r\n" start moves 0, 3, 6, and 6 is the size. An empty text gives no lines and
// passes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

// "[HH:mm:ss.ffff] INFO<TAB>" before the message.
bool HasInfoLayout(const std::string& line) {
    // Each '0' in the shape accepts a decimal digit; the other characters must match exactly. The
    // shape is a prefix, so the message after the tab is not looked at.
    constexpr std::string_view Shape = "[00:00:00.0000] INFO\t";
    // Must come first: the loop indexes the line up to the length of the shape.
    if (line.size() < Shape.size()) return false;
    for (std::size_t i = 0; i < Shape.size(); ++i)
        if (Shape[i] == '0' ? !(line[i] >= '0' && line[i] <= '9') : line[i] != Shape[i]) return false;
    return true;
}

TEST(LogFiles, ApiLinesWaitForTwentyThenFlushAndShutdownWriteTheRest) {
    ServerOptions options;
    options.Files = {{"file/Tool v1.0_windows.zip", "zip"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    const std::string api = ServerProcess::LogPath("api.log");
    HttpClient client(server.Port());

    // Nine requests are 18 lines; the tenth request line is the 19th.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(client.Get("/robot.txt"));
    ASSERT_TRUE(client.Get("/f/Tool"));
    EXPECT_TRUE(server.WaitForFileText(api, "/f/Tool")) << "the tenth response line fills the buffer";
    EXPECT_EQ(Lines(server.ReadFile(api)).size(), 20u);

    ASSERT_TRUE(client.Get("/"));
    EXPECT_EQ(Lines(server.ReadFile(api)).size(), 20u);
    EXPECT_FALSE(server.Exists(ServerProcess::LogPath("download.log")));
    const auto flushed = client.Get("/c/flush");
    ASSERT_TRUE(flushed);
    EXPECT_EQ(flushed->Body, R"({"Command":"FlushLogger","Success":true,"Message":null})");
    // The flush ran before the command's own response line was written.
    EXPECT_EQ(Lines(server.ReadFile(api)).size(), 23u);
    const auto download = Lines(server.ReadFile(ServerProcess::LogPath("download.log")));
    ASSERT_EQ(download.size(), 1u);
    EXPECT_TRUE(HasInfoLayout(download[0])) << download[0];
    EXPECT_NE(download[0].find("\tF=./file/Tool v1.0_windows.zip;IP=127.0.0.1;R=;A="), std::string::npos) << download[0];

    EXPECT_EQ(server.Stop(SIGINT), 0);
    const auto lines = Lines(server.ReadFile(api));
    EXPECT_EQ(lines.size(), 24u) << "shutdown writes the buffer out";
    for (const auto& line : lines) EXPECT_TRUE(HasInfoLayout(line)) << line;
    EXPECT_FALSE(server.Exists(ServerProcess::LogPath("error.log")));
    EXPECT_FALSE(server.Exists(ServerProcess::LogPath("schedule.log")));
}

// "[Worker <n>] Global TRACE " and the text, after the INFO layout.
bool IsWorkerLine(const std::string& line, const std::string& text) {
    constexpr std::string_view Worker = "[Worker ";
    const std::string tail = "] Global TRACE " + text;
    const std::size_t at = 21;  // after "[HH:mm:ss.ffff] INFO\t"
    // The layout check goes first because it proves that the line has at least 21 characters, and
    // compare throws when its start lies past the end.
    if (!HasInfoLayout(line) || line.compare(at, Worker.size(), Worker) != 0) return false;
    // The number may have any length but needs at least one digit. With "[Worker 12]" the digits
    // start at 29 and this finds the bracket at 31; the rest must then equal the tail up to the
    // end of the line.
    const std::size_t digits = line.find_first_not_of("0123456789", at + Worker.size());
    return digits > at + Worker.size() && line.compare(digits, std::string::npos, tail) == 0;
}

TEST(LogFiles, ScheduleTickWritesItsLinesFromAWorker) {
    ServerOptions options;
    options.ConfigJson = R"({"FlushInterval":"00:00:00"})";
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    // Waits for content in the database file before stopping, so that the save seen here comes
    // from the tick and not from the shutdown.
    ASSERT_TRUE(server.WaitForFileText("database.vddb", "\x1f\x8b"));
    EXPECT_EQ(server.Stop(SIGTERM), 0);

    const auto schedule = Lines(server.ReadFile(ServerProcess::LogPath("schedule.log")));
    // One tick writes a start and an end line; a second tick would raise the count.
    ASSERT_EQ(schedule.size(), 2u);
    EXPECT_TRUE(IsWorkerLine(schedule[0], "Schedule start.")) << schedule[0];
    EXPECT_TRUE(IsWorkerLine(schedule[1], "Schedule end.")) << schedule[1];
    const auto standard = Lines(server.ReadFile(ServerProcess::LogPath("log.log")));
    ASSERT_EQ(standard.size(), 1u) << "the shutdown save logs nothing";
    EXPECT_TRUE(IsWorkerLine(standard[0], "SaveDatabase=True")) << standard[0];
    EXPECT_FALSE(server.Exists(ServerProcess::LogPath("error.log")));
}

TEST(LogFiles, AFileNameWithALineFeedStaysOnOneLine) {
    ServerOptions options;
    // The name on disk holds a real line feed, while the request has to spell it %0A to keep its
    // own request line whole.
    options.Files = {{"file/Two\nLines v1.0.zip", "zip"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    HttpClient client(server.Port());
    const auto answer = client.Get("/f/Two%0ALines");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->Status, 200);
    // These few lines do not fill a buffer, so the logs are read only after the stop has written
    // them out.
    EXPECT_EQ(server.Stop(SIGINT), 0);

    const auto download = Lines(server.ReadFile(ServerProcess::LogPath("download.log")));
    ASSERT_EQ(download.size(), 1u);
    // Lines splits at CR LF only, so a bare line feed would not change the count above. Matching
    // %0A is what shows that the name was written encoded.
    EXPECT_NE(download[0].find("\tF=./file/Two%0ALines v1.0.zip;IP="), std::string::npos) << download[0];
    for (const auto& line : Lines(server.ReadFile(ServerProcess::LogPath("api.log"))))
        EXPECT_TRUE(HasInfoLayout(line)) << line;
}

}  // namespace
}  // namespace Valdrome::E2e
