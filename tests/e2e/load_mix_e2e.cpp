// The release binary under 1,000 keep-alive connections with a mix of downloads, conditional
// requests, missing names, status and command paths and dropped requests, while a thread
// replaces and renames files in the served folder. Every answer must be one its case allows;
// the counters must add up to the counted selections exactly, before and after a restart;
// api.log must hold one request and one response line per request, tied by trace identifier.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <boost/json/parse.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <unordered_map>
#include <mutex>
#include <thread>

#include "e2e/load/LoadClient.hpp"
#include "e2e/load/ProcessProbe.hpp"
#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {
namespace fs = std::filesystem;
using namespace Load;

// Each served file is filled with its own letter, so an answer shows which file it carries.
const std::vector<std::tuple<std::string, char, size_t>> ServedFiles = {
    {"file/Tool v1.0_windows.zip", 'a', 4096},   {"file/Tool v2.0_windows.zip", 'b', 16384},
    {"file/Tool v2.0_linux.zip", 'c', 1024},     {"file/Setup.exe", 'd', 65536},
    {"file/sub/Deep v1.0.zip", 'e', 2048},       {"file/Replaced v1.0.zip", 'r', 8192},
    {"file/Fresh v1.0.zip", 'f', 512},
};

constexpr const char* Config = R"({"IpWhiteLists":["10.0.0.0/8"],"IpBlackLists":["192.0.2.0/24"],)"
                               R"("CommonAttackPath":[".env"],"FlushInterval":"00:00:02"})";
constexpr const char* Trusted = "X-Forwarded-For: 10.0.0.5";

std::string Get(const std::string& target, const std::vector<std::string>& headers = {}) {
    return HttpClient::Format("GET", target, headers);
}

// Which answers count a selection: every one of "Counted", and for "Fresh", whose file comes and
// goes, a 200 or 500 always and a 404 only when the cache still had the file.
struct MixCase {
    LoadCase Case;
    bool Counted = false;
};

std::vector<MixCase> Mix() {
    return {
        {{"newest", Get("/f/Tool"), {200}, 'b'}, true},
        {{"exact version, any letter case", Get("/f/tool?v=1.0"), {200}, 'a'}, true},
        {{"one-number version and variant", Get("/f/TOOL?v=2&a=linux"), {200}, 'c'}, true},
        {{"short route, variant with blanks", Get("/Tool?a=+windows+"), {200}, 'b'}, true},
        {{"not modified", Get("/f/Tool?v=1.0", {"If-Modified-Since: Sat, 01 Feb 2020 00:00:00 GMT"}), {304}}, true},
        {{"precondition failed", Get("/f/Tool?v=1.0", {"If-Unmodified-Since: Tue, 01 Jan 2019 00:00:00 GMT"}), {412}}, true},
        {{"range ignored", Get("/f/Tool?v=1.0", {"Range: bytes=0-9"}), {200}, 'a'}, true},
        {{"sub-folder product", Get("/f/sub%2FDeep"), {200}, 'e'}, true},
        {{"no version", Get("/f/Setup"), {200}, 'd'}, true},
        {{"replaced file", Get("/f/Replaced"), {200}}, true},
        {{"missing variant", Get("/f/Tool?a=mac"), {404}}, false},
        {{"missing version", Get("/f/Tool?v=3.0"), {404}}, false},
        {{"missing name", Get("/f/Missing"), {404}}, false},
        {{"renamed file", Get("/f/Fresh"), {200, 404, 500}}, false},
        {{"files for the white list", Get("/s/files", {Trusted}), {200}}, false},
        {{"downloads outside the white list", Get("/s/downloads"), {403}}, false},
        {{"flush", Get("/c/flush", {Trusted}), {200}}, false},
        {{"save", Get("/c/save", {Trusted}), {200}}, false},
        {{"service information", Get("/"), {200}}, false},
        {{"probing path", Get("/wp-login.php"), {0}}, false},
        {{"configured attack path", Get("/.env"), {0}}, false},
        {{"black-listed client", Get("/f/Tool", {"X-Forwarded-For: 192.0.2.9"}), {0}}, false},
    };
}

// Downloads often, the commands and the dropped requests now and then.
std::vector<size_t> Schedule(const std::vector<MixCase>& mix) {
    std::vector<size_t> schedule;
    for (size_t i = 0; i < mix.size(); ++i) {
        const auto& label = mix[i].Case.Label;
        int weight = label == "save" || label == "flush" ? 1 : mix[i].Counted || label == "renamed file" ? 6 : 2;
        for (int w = 0; w < weight; ++w) schedule.push_back(i);
    }
    return schedule;
}

// Replaces one file by a rename over it and moves another in and out of the grammar, until told to stop.
class FolderChurn {
public:
    explicit FolderChurn(fs::path folder) : folder_(std::move(folder)), thread_([this] { Run(); }) {}
    ~FolderChurn() { Stop(); }
    uint64_t Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return operations_;
    }

private:
    void Run() {
        const auto replaced = folder_ / "Replaced v1.0.zip", fresh = folder_ / "Fresh v1.0.zip";
        const auto parked = folder_ / "Fresh v1.0.zip.part";
        for (uint64_t round = 0; !stop_; ++round) {
            auto next = folder_ / "Replaced v1.0.zip.new";
            std::ofstream(next, std::ios::binary) << std::string(4096 + round % 4096, round % 2 ? 's' : 'r');
            fs::rename(next, replaced);
            fs::rename(round % 2 ? parked : fresh, round % 2 ? fresh : parked);
            operations_ += 2;
        }
        std::error_code ignored;
        if (fs::exists(parked)) fs::rename(parked, fresh, ignored);  // end with the file served
    }

    fs::path folder_;
    std::atomic<bool> stop_{false};
    uint64_t operations_ = 0;
    std::thread thread_;
};

// name -> relative path -> (Counter, LastAccess), from a /s/downloads answer.
using Downloads = std::map<std::string, std::map<std::string, std::pair<uint64_t, std::string>>>;

Downloads ReadDownloads(uint16_t port) {
    HttpClient client(port);
    auto answer = client.Get("/s/downloads", {Trusted});
    Downloads downloads;
    if (!answer || answer->Status != 200) return downloads;
    const auto document = boost::json::parse(answer->Body);
    for (const auto& [name, files] : document.as_object()) {
        auto& entry = downloads[std::string(name)];
        for (const auto& [path, record] : files.as_object()) {
            entry[std::string(path)] = {record.at("Counter").to_number<uint64_t>(),
                                        std::string(record.at("LastAccess").as_string())};
        }
    }
    return downloads;
}

uint64_t CounterOf(const Downloads& downloads, const std::string& name) {
    uint64_t total = 0;
    auto found = downloads.find(name);
    if (found != downloads.end())
        for (const auto& [path, record] : found->second) total += record.first;
    return total;
}

// Request and response lines of api.log, paired by trace identifier. Only requests whose
// pair is not complete yet are held, so that a long soak reads its logs in little memory.
struct ApiLog {
    uint64_t Paired = 0;
    uint64_t Surplus = 0;  // a second request or response line for one trace identifier
    std::unordered_map<std::string, std::pair<int, int>> Open;
    std::map<int, uint64_t> Statuses;
    uint64_t Malformed = 0;
};

ApiLog ReadApiLog(const fs::path& logs) {
    ApiLog log;
    for (const auto& entry : fs::recursive_directory_iterator(logs)) {
        if (entry.path().filename().string().rfind("api", 0) != 0) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            auto tab = line.find('\t');
            auto close = line.find("] ", tab);
            if (tab == std::string::npos || close == std::string::npos || line[tab + 1] != '[') {
                ++log.Malformed;
                continue;
            }
            auto trace = line.substr(tab + 2, close - tab - 2);
            auto returns = line.rfind(" returns ");
            auto& lines = log.Open[trace];
            if (returns == std::string::npos) {
                ++lines.first;
            } else {
                ++lines.second;
                ++log.Statuses[std::stoi(line.substr(returns + 9))];
            }
            if (lines.first > 1 || lines.second > 1) ++log.Surplus;
            if (lines == std::pair{1, 1}) {
                ++log.Paired;
                log.Open.erase(trace);
            }
        }
    }
    return log;
}

// Lines of download.log (and its rolled-over parts) that name a served file.
uint64_t DownloadLines(const fs::path& logs) {
    uint64_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(logs)) {
        if (entry.path().filename().string().rfind("download", 0) != 0) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) count += line.find("\tF=./file/") != std::string::npos;
    }
    return count;
}

// RSS samples of the server while the load runs.
class RssSampler {
public:
    explicit RssSampler(pid_t pid) : thread_([this, pid] {
        while (!stop_) {
            if (auto kib = ResidentKiB(pid)) {
                std::lock_guard lock(mutex_);
                samples_.push_back(kib);
            }
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_.load(); });
        }
    }) {}
    std::vector<uint64_t> Stop() {
        stop_ = true;
        wake_.notify_all();
        thread_.join();
        return samples_;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<uint64_t> samples_;
    std::thread thread_;
};

std::vector<std::pair<std::string, std::string>> FolderFiles(const fs::path& app) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(app / "file")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(fs::relative(entry.path(), app).string(),
                           std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    return files;
}

// VALDROME_SOAK_SECONDS keeps the rounds going that long, with VALDROME_SOAK_PAUSE_MS between
// them; without it the test runs its fixed rounds (bench/soak runs the long form).
int EnvironmentNumber(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : 0;
}

TEST(LoadMix, EveryAnswerAllowedEveryCountKeptEveryRequestLoggedTwice) {
    ASSERT_GT(RaiseOwnFileLimit(), 2000u) << "the test needs more descriptors than it may open";
    const int connections = 1000;
    const int perConnection = SanitizedBuild() ? 15 : 40;
    const int fixedRounds = SanitizedBuild() ? 2 : 4;
    const auto soak = std::chrono::seconds(EnvironmentNumber("VALDROME_SOAK_SECONDS"));
    const auto pause = std::chrono::milliseconds(EnvironmentNumber("VALDROME_SOAK_PAUSE_MS"));

    ServerOptions options;
    options.ConfigJson = Config;
    for (const auto& [path, letter, size] : ServedFiles) options.Files.emplace_back(path, std::string(size, letter));
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    const auto old = server.Folder() / "file/Tool v1.0_windows.zip";
    timespec times[2] = {{1577836800, 0}, {1577836800, 0}};  // 2020-01-01: the conditional cases depend on it
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);

    const auto mix = Mix();
    std::vector<LoadCase> cases;
    for (const auto& entry : mix) cases.push_back(entry.Case);
    const uint64_t startRss = ResidentKiB(server.Pid());
    RssSampler rss(server.Pid());
    FolderChurn churn(server.Folder() / "file");
    LoadResult result;
    std::vector<uint64_t> roundRss;  // after each round, all its connections closed
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < fixedRounds || std::chrono::steady_clock::now() - started < soak; ++round) {
        if (round > 0 && soak.count() > 0) std::this_thread::sleep_for(pause);  // the soak's pacing, not a wait
        result.Add(RunLoad(cases, {server.Port(), connections, perConnection, Schedule(mix)}));
        roundRss.push_back(ResidentKiB(server.Pid()));
        if (result.TimedOut) break;
    }
    const uint64_t churned = churn.Stop();
    const auto samples = rss.Stop();

    ASSERT_FALSE(result.TimedOut) << result.Requests << " answers before the bound";
    EXPECT_EQ(result.Requests, uint64_t(connections) * perConnection * roundRss.size());
    EXPECT_EQ(result.FaultCount, 0u) << ::testing::PrintToString(result.Faults);
    EXPECT_GT(churned, 0u);

    uint64_t counted = 0;
    size_t freshCase = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        if (mix[i].Counted) counted += result.Count(i, 200) + result.Count(i, 304) + result.Count(i, 412);
        if (mix[i].Case.Label == "renamed file") freshCase = i;
    }

    // Let the watcher apply the last moves: the file is back once the status list shows it.
    Downloads before;
    Tests::PollUntil([&] {
        before = ReadDownloads(server.Port());
        return before.count("Fresh") && before["Fresh"].count("Fresh v1.0.zip");
    });
    const uint64_t fresh = CounterOf(before, "Fresh");
    uint64_t others = 0;
    for (const auto& [name, files] : before)
        if (name != "Fresh") others += CounterOf(before, name);
    EXPECT_EQ(others, counted);
    EXPECT_GE(fresh, result.Count(freshCase, 200) + result.Count(freshCase, 500));
    EXPECT_LE(fresh, result.Count(freshCase));

    const auto files = FolderFiles(server.Folder());
    ASSERT_EQ(server.Stop(SIGINT), 0) << server.Stderr();
    auto log = ReadApiLog(server.Folder() / "Logs");
    EXPECT_EQ(log.Malformed, 0u);
    EXPECT_EQ(log.Surplus, 0u) << "requests with more than one request or response line";
    EXPECT_EQ(log.Open.size(), 0u) << "requests without both lines";
    const uint64_t ours = result.Requests + 500;  // the load plus at most the status reads above
    EXPECT_GE(log.Paired, result.Requests);
    EXPECT_LE(log.Paired, ours);
    // One download line for each selection whose file was there when the handler looked.
    EXPECT_EQ(DownloadLines(server.Folder() / "Logs"),
              counted + result.Count(freshCase, 200) + result.Count(freshCase, 500));
    for (int status : {304, 403, 404, 412, 499}) {
        uint64_t answered = 0;
        for (size_t i = 0; i < mix.size(); ++i) answered += result.Count(i, status == 499 ? 0 : status);
        EXPECT_EQ(log.Statuses[status], answered) << "response lines with status " << status;
    }

    // The shutdown save holds what the status list showed: a restart reads the same records.
    ServerOptions again;
    again.ConfigJson = Config;
    again.Files = files;
    again.Files.emplace_back("database.vddb", server.ReadFile("database.vddb"));
    ServerProcess restarted(again);
    ASSERT_TRUE(restarted.Start()) << restarted.Stderr();
    EXPECT_EQ(ReadDownloads(restarted.Port()), before);

    // Each round opens and closes its own 1,000 connections; what they leave behind shows here.
    ASSERT_FALSE(samples.empty());
    const auto high = *std::max_element(samples.begin(), samples.end());
    std::string rounds;
    for (auto kib : roundRss) rounds += (rounds.empty() ? "" : ", ") + std::to_string(kib / 1024);
    std::cout << "server RSS: " << startRss << " KiB at start, highest " << high << " KiB under load; after each round ("
              << connections << " connections x " << perConnection << " requests): " << rounds << " MiB; "
              << result.Requests << " requests in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s" << std::endl;
    ::testing::Test::RecordProperty("RssStartKiB", std::to_string(startRss));
    ::testing::Test::RecordProperty("RssHighestKiB", std::to_string(high));
    ::testing::Test::RecordProperty("RssLastRoundKiB", std::to_string(roundRss.back()));
    // The early rounds warm the allocator's per-thread arenas up; the second half must stay flat.
    if (!SanitizedBuild() && roundRss.size() >= 3) {
        const uint64_t middle = roundRss[roundRss.size() / 2];
        EXPECT_LE(roundRss.back(), middle + middle / 4 + 4096) << "the resident memory grows from round to round";
    }
}

}  // namespace
}  // namespace Valdrome::E2e
