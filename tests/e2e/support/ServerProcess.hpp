#pragma once
// Starts the real server binary in a temporary folder of its own, for end-to-end tests.
//
//   ServerOptions options;
//   options.ConfigJson = R"({"AllowShortFileRoutes":false})";   // Configs/config.vdcfg
//   options.Files = {{"file/Tool v1.0_windows.zip", "zip bytes"}}; // paths relative to the folder
//   options.Environment = {{"VALDROME_HEADERS_TIMEOUT_MS", "300"}};
//   ServerProcess server(options);
//   ASSERT_TRUE(server.Start()) << server.Stderr();   // false: it exited (see ExitCode, Stderr)
//   HttpClient client(server.Port());
//   ...
//   EXPECT_EQ(server.Stop(SIGINT), 0);
//
// The folder holds a hard link (or a copy) of the binary, so the server, which makes its own
// folder the working folder, reads and writes only there. Unless AddListenSettings is false,
// "ServicePort" (Port: 0 unless the test fixes one) and "LocalhostOnly" are put first into the
// JSON object, so members that the test writes itself win. With port 0 the system picks a free
// port as the server binds, and Start reads it from the server's "Now listening on" line, so no
// port is chosen ahead and lost to another program meanwhile. Standard output and error are
// captured beside the folder, not inside it. The destructor kills a server still running and
// removes it all.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Valdrome::E2e {

struct ServerOptions {
    // The text of Configs/config.vdcfg; nothing: no configuration file at all.
    std::optional<std::string> ConfigJson = std::string("{}");
    bool AddListenSettings = true;
    bool LocalhostOnly = true;
    // The "ServicePort" to write; 0: any free port, known after Start. A test that must know the
    // port before the start fixes it here.
    uint16_t Port = 0;
    // Files to create, relative to the server's folder ("file/Example v1.0.zip"); folders are made.
    std::vector<std::pair<std::string, std::string>> Files;
    // Folders to create even when empty; "file" is made unless CreateServedFolder is false.
    std::vector<std::string> Folders;
    bool CreateServedFolder = true;
    std::vector<std::pair<std::string, std::string>> Environment;  // added to this process's own
    std::vector<std::string> Arguments;
    // Resource limits ({RLIMIT_NOFILE, 16}) set as soft and hard limit just before the exec, so
    // that the server cannot raise them.
    std::vector<std::pair<int, rlim_t>> ResourceLimits;
    std::chrono::milliseconds StartTimeout = std::chrono::seconds(20);
};

class ServerProcess {
public:
    explicit ServerProcess(ServerOptions options = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Lays out the folder, starts the binary and polls its standard output until it names the
    // address it listens on (bounded). False when the process exited first or the timeout passed
    // (the process is then killed).
    bool Start();
    // Sends the signal and waits (bounded) for the exit; gives ExitCode().
    int Stop(int signal = SIGTERM, std::chrono::milliseconds timeout = std::chrono::seconds(40));
    // Waits for the process to end by itself; nothing when it still runs after the timeout.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();
    // The exit code, or 128 + signal number when a signal ended it; -1 while running.
    int ExitCode() const { return exitCode_; }
    pid_t Pid() const { return pid_; }

    // The port that a client of 127.0.0.1 reaches, as the server said it listens on.
    uint16_t Port() const { return port_; }
    const std::filesystem::path& Folder() const { return folder_; }
    std::string Stdout() const;
    std::string Stderr() const;

    // The file's content relative to the folder; empty when it does not exist.
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    // Polls until the file contains the text (bounded); true when it does.
    bool WaitForFileText(const std::string& relative, const std::string& text,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The same for the process's standard output.
    bool WaitForStdout(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // "Logs/yyyy-MM-dd/<name>" for today's local date.
    static std::string LogPath(const std::string& name);

private:
    void Reap(int status);

    ServerOptions options_;
    std::filesystem::path base_;    // temporary root: app/ plus the captured streams
    std::filesystem::path folder_;  // the server's own folder
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

}  // namespace Valdrome::E2e
