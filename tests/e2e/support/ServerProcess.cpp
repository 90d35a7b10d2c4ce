/*
 * Runs the server binary as a child process in a throwaway directory and follows it through its
 * exit status and two capture files. Start lays out the directory, forks, then polls the captured
 * output until a listening address shows or the child ends. pid_ and exitCode_ carry the state
 * between calls: a pid above zero with a negative exit code is a child not yet reaped. Start, Stop
 * and WaitExit learn of the end through Running, which does the reaping. The destructor kills and
 * reaps what is left before it deletes the directory.
 */
#include "e2e/support/ServerProcess.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/Poll.hpp"

extern char** environ;

namespace Valdrome::E2e {
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A missing file gives an empty string rather than an error, so the waiting methods can poll for a
// file before it exists.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The port of the first "Now listening on" address that a client of 127.0.0.1 reaches: the
// loopback address itself or an any-address. Nothing until the server has written such a line.
std::optional<uint16_t> LoopbackListenPort(std::string_view output) {
    constexpr std::string_view notice = "Now listening on: http://";
    // Each pass cuts the text to just after the notice found, so a rejected address leads on to
    // the next notice instead of finding the same one again.
    for (auto at = output.find(notice); at != std::string_view::npos; at = output.find(notice)) {
        output.remove_prefix(at + notice.size());
        const auto end = output.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // the line is still being written
        const std::string_view address = output.substr(0, end);
        // The last colon, because an IPv6 host has colons of its own: "[::]:8080" splits into
        // "[::]" and "8080".
        const auto colon = address.rfind(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view host = address.substr(0, colon);
        if (host != "127.0.0.1" && host != "0.0.0.0" && host != "[::]") continue;
        unsigned port = 0;
        const auto [last, error] = std::from_chars(address.data() + colon + 1, address.data() + address.size(), port);
        // The number must reach to the end of the line, so "8080/x" is refused. Parsing into an
        // unsigned rather than a uint16_t lets the range check be the one that turns away 70000.
        if (error == std::errc() && last == address.data() + address.size() && port > 0 && port <= 65535)
            return static_cast<uint16_t>(port);
    }
    return std::nullopt;
}

// The JSON object text with the listen settings put in front of its members.
std::string WithListenSettings(const std::string& json, uint16_t port, bool localhostOnly) {
    auto open = json.find('{');
    if (open == std::string::npos) return json;  // not an object: the test means it as it is
    // With port 0 and localhostOnly true, {"A":1} becomes
    // {"ServicePort":0,"LocalhostOnly":true,"A":1}.
    std::string settings = "\"ServicePort\":" + std::to_string(port) +
                           ",\"LocalhostOnly\":" + (localhostOnly ? "true" : "false");
    auto next = json.find_first_not_of(" \t\r\n", open + 1);
    // An object without members gets no comma, since a comma before the closing brace is not valid
    // JSON.
    bool empty = next != std::string::npos && json[next] == '}';
    return json.substr(0, open + 1) + settings + (empty ? "" : ",") + json.substr(open + 1);
}

// An exit with 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137. Both are zero or more,
// which the class reads as "has ended".
int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ServerProcess::ServerProcess(ServerOptions options) : options_(std::move(options)) {
    std::string pattern = (fs::temp_directory_path() / "valdrome-e2e-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, so it needs a writable
    // buffer, and the path may be taken from the pattern only afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    base_ = pattern;
    folder_ = base_ / "app";
    fs::create_directories(folder_);
}

ServerProcess::~ServerProcess() {
    // Only a child not yet reaped is signalled, because the system may give a reaped pid to
    // another process. The wait after the kill makes sure the server writes nothing more while the
    // directory is being removed.
    if (pid_ > 0 && exitCode_ < 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // The overload with an error code is used because an exception must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

bool ServerProcess::Start() {
    // Cleared first, so that Port() does not give a former start's port when this one fails.
    port_ = 0;
    fs::path binary = folder_ / "valdrome";
    std::error_code error;
    // A hard link saves copying the binary but cannot cross file systems, for example when the
    // temporary directory is a mount of its own; then it is copied.
    fs::create_hard_link(VALDROME_BINARY, binary, error);
    if (error) fs::copy_file(VALDROME_BINARY, binary, fs::copy_options::overwrite_existing);
    if (options_.ConfigJson) {
        std::string json = options_.AddListenSettings
                               ? WithListenSettings(*options_.ConfigJson, options_.Port, options_.LocalhostOnly)
                               : *options_.ConfigJson;
        WriteFile(folder_ / "Configs" / "config.vdcfg", json);
    }
    if (options_.CreateServedFolder) fs::create_directories(folder_ / "file");
    for (const auto& name : options_.Folders) fs::create_directories(folder_ / name);
    // Written last, so an entry for "Configs/config.vdcfg" replaces the configuration written
    // above.
    for (const auto& [name, content] : options_.Files) WriteFile(folder_ / name, content);

    // The argument and environment arrays are built before the fork, because a child forked from a
    // process with several threads must not allocate memory before the exec. Each string vector is
    // complete before pointers into it are taken, as growing it would move the strings. The
    // closing null pointers are what execve needs to find the ends.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    for (const auto& [name, value] : options_.Environment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{binary.string()};
    arguments.insert(arguments.end(), options_.Arguments.begin(), options_.Arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Opened before the fork, so that the poll below never reads what a former start wrote.
    const std::string out = (base_ / "stdout.txt").string(), err = (base_ / "stderr.txt").string();
    // O_CLOEXEC keeps these descriptors out of programs that other threads may start meanwhile.
    // The copies that dup2 makes do not inherit the flag, so the server keeps its standard
    // streams.
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int n = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Started from elsewhere, so that only the server's own choice of working folder counts.
    std::string startFolder = base_.string();

    // A failed open skips the fork and takes the same path as a failed fork: the descriptors are
    // closed, then the exception is thrown.
    pid_ = o < 0 || e < 0 || n < 0 ? -1 : ::fork();
    if (pid_ == 0) {
        // The child leaves by _exit, so that the test runner's exit handlers and buffered output
        // do not run a second time. Start sees the code 127 as a process that ended, and returns
        // false.
        if (::chdir(startFolder.c_str()) != 0) ::_exit(127);
        ::dup2(n, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // The server starts with no descriptor but its three standard ones, as under a service
        // manager, whatever the test runner left open.
        ::close_range(3, ~0U, 0);
        // A limit that cannot be set ends the child, so a test never runs under other limits than
        // it asked for.
        for (const auto& [resource, value] : options_.ResourceLimits) {
            const rlimit limit{value, value};
            if (::setrlimit(resource, &limit) != 0) ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    for (int fd : {o, e, n})
        if (fd >= 0) ::close(fd);
    if (pid_ < 0) throw std::runtime_error("cannot start the server");
    // Reset before the first poll, since Running takes any code of zero or more as an ended
    // process.
    exitCode_ = -1;
    std::optional<uint16_t> listening;
    bool ended = false;
    Tests::PollUntil(
        [&] {
            // The end is checked before the output, so a server that named its address and had
            // already died by this poll counts as ended, not as started.
            ended = !Running();
            if (!ended) listening = LoopbackListenPort(Stdout());
            return ended || listening.has_value();
        },
        options_.StartTimeout);
    if (listening) {
        port_ = *listening;
        return true;
    }
    if (ended) return false;
    ::kill(pid_, SIGKILL);
    // Reaps the killed process, so that ExitCode() gives 137 and the destructor has nothing left
    // to kill.
    WaitExit(std::chrono::seconds(10));
    return false;
}

void ServerProcess::Reap(int status) { exitCode_ = DecodeStatus(status); }

bool ServerProcess::Running() {
    // Once the code is stored, waitpid must not be called again: a child can be reaped only once.
    if (pid_ <= 0 || exitCode_ >= 0) return false;
    int status = 0;
    // With WNOHANG the call does not block: it gives 0 while the child runs and the pid when it
    // has ended. An error also makes Running return false, but leaves exitCode_ at -1, which is
    // why WaitExit checks the code too.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        Reap(status);
        return false;
    }
    return r == 0;
}

std::optional<int> ServerProcess::WaitExit(std::chrono::milliseconds timeout) {
    if (!Tests::PollUntil([&] { return !Running(); }, timeout) || exitCode_ < 0) return std::nullopt;
    return exitCode_;
}

int ServerProcess::Stop(int signal, std::chrono::milliseconds timeout) {
    if (Running()) ::kill(pid_, signal);
    // A server that ignores the signal is killed after the timeout, so the caller gets 137 instead
    // of hanging. One that had already ended gives its stored code.
    if (auto code = WaitExit(timeout)) return *code;
    ::kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(10));
    return exitCode_;
}

std::string ServerProcess::Stdout() const { return Slurp(base_ / "stdout.txt"); }
std::string ServerProcess::Stderr() const { return Slurp(base_ / "stderr.txt"); }

std::string ServerProcess::ReadFile(const std::string& relative) const { return Slurp(folder_ / relative); }
bool ServerProcess::Exists(const std::string& relative) const { return fs::exists(folder_ / relative); }

bool ServerProcess::WaitForFileText(const std::string& relative, const std::string& text,
                                    std::chrono::milliseconds timeout) const {
    return Tests::PollUntil([&] { return ReadFile(relative).find(text) != std::string::npos; }, timeout);
}

bool ServerProcess::WaitForStdout(const std::string& text, std::chrono::milliseconds timeout) const {
    return Tests::PollUntil([&] { return Stdout().find(text) != std::string::npos; }, timeout);
}

std::string ServerProcess::LogPath(const std::string& name) {
    // The date is taken at the call, so a path kept past midnight names the day before.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return std::string("Logs/") + day + "/" + name;
}

}  // namespace Valdrome::E2e
