// The folder watcher under a storm of 10,000 creates, renames and deletes from four threads.
// Once a marker file made after the storm shows in /s/files, every earlier change has been
// applied; the list must then equal what a fresh start over the same folder lists. Every file
// keeps a version of its own, so the first-found rule never has to choose; the order of names
// and paths and the names left without files are not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <boost/json/parse.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "e2e/support/HttpClient.hpp"
#include "e2e/support/ServerProcess.hpp"
#include "platform/text/AsciiCase.hpp"
#include "support/Poll.hpp"

namespace Valdrome::E2e {
namespace {
namespace fs = std::filesystem;

constexpr int Threads = 4, Rounds = 10, OperationsPerRound = 250;  // 4 x 10 x 250 = 10,000

// One thread's share of the storm, on product names of its own.
class Storm {
public:
    Storm(fs::path folder, int id) : folder_(std::move(folder)), id_(id), random_(static_cast<unsigned>(id + 1)) {}

    void Round() {
        for (int i = 0; i < OperationsPerRound; ++i) Step();
    }

private:
    std::string NewName() {
        std::string name("P");
        name.append(std::to_string(id_)).append("_").append(std::to_string(random_() % 20));
        name.append(" v").append(std::to_string(id_)).append(".").append(std::to_string(next_++)).append(".zip");
        return name;
    }

    void Write(const fs::path& path) { std::ofstream(path, std::ios::binary) << "storm"; }

    void Move(size_t index, std::string to) {
        fs::rename(folder_ / onDisk_[index], folder_ / to);
        onDisk_[index] = std::move(to);
    }

    void Step() {
        const unsigned kind = onDisk_.empty() ? 0 : random_() % 10;
        const size_t index = onDisk_.empty() ? 0 : random_() % onDisk_.size();
        std::string name = onDisk_.empty() ? "" : onDisk_[index];
        const bool parked = name.size() > 4 && name.ends_with(".off");
        switch (kind) {
            case 0:
            case 1:
            case 2:  // created under its final name
                onDisk_.push_back(NewName());
                Write(folder_ / onDisk_.back());
                return;
            case 3: {  // written under a temporary name, then renamed into place
                auto temporary = "upload-" + std::to_string(id_) + "-" + std::to_string(next_) + ".part";
                Write(folder_ / temporary);
                onDisk_.push_back(temporary);
                Move(onDisk_.size() - 1, NewName());
                return;
            }
            case 4:
            case 5: {  // a new version; a parked file comes back instead
                if (parked) return Move(index, name.substr(0, name.size() - 4));
                const auto fresh = NewName();
                std::string moved = name.substr(0, name.find(" v"));
                moved.append(fresh, fresh.find(" v"));
                Move(index, std::move(moved));
                return;
            }
            case 6:  // out of the grammar, or back into it
                if (parked) name.resize(name.size() - 4);
                else name.append(".off");
                Move(index, name);
                return;
            case 7:  // letter case only
                name[0] = name[0] == 'P' ? 'p' : 'P';
                Move(index, name);
                return;
            default:
                fs::remove(folder_ / name);
                onDisk_.erase(onDisk_.begin() + static_cast<std::ptrdiff_t>(index));
                return;
        }
    }

    fs::path folder_;
    int id_;
    std::mt19937 random_;
    uint64_t next_ = 0;
    std::vector<std::string> onDisk_;
};

// /s/files as lower-case name -> sorted paths, without names that have no files.
std::map<std::string, std::vector<std::string>> Listing(uint16_t port) {
    HttpClient client(port);
    auto answer = client.Get("/s/files");
    std::map<std::string, std::vector<std::string>> listing;
    if (!answer || answer->Status != 200) return listing;
    const auto document = boost::json::parse(answer->Body);
    for (const auto& [name, paths] : document.as_object()) {
        if (paths.as_array().empty()) continue;
        auto& list = listing[Platform::ToLowerAscii(name)];
        for (const auto& path : paths.as_array()) list.emplace_back(path.as_string());
        std::sort(list.begin(), list.end());
    }
    return listing;
}

bool Lists(uint16_t port, const std::string& path) {
    HttpClient client(port);
    auto answer = client.Get("/s/files");
    return answer && answer->Body.find("\"" + path + "\"") != std::string::npos;
}

// Waits until the watcher has applied everything before the marker (events arrive in order).
bool Settle(ServerProcess& server, int round) {
    const std::string marker = "Marker v" + std::to_string(round) + ".0.zip";
    std::ofstream(server.Folder() / "file" / marker) << "marker";
    return Tests::PollUntil([&] { return Lists(server.Port(), marker); });
}

TEST(WatcherStorm, AfterTenThousandChangesTheListEqualsAFreshStart) {
    ServerOptions options;
    options.Files = {{"file/sub/Deep v1.0.zip", "scanned once at start"}, {"file/Static v1.0.zip", "static"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    const fs::path folder = server.Folder() / "file";

    std::vector<Storm> storms;
    for (int id = 0; id < Threads; ++id) storms.emplace_back(folder, id);
    // The rounds keep the kernel's event queue from overflowing, which would lose changes by design.
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::thread> threads;
        for (auto& storm : storms) threads.emplace_back([&storm] { storm.Round(); });
        for (auto& thread : threads) thread.join();
        ASSERT_TRUE(Settle(server, round)) << "the watcher did not catch up after round " << round;
    }
    const auto live = Listing(server.Port());

    ServerOptions fresh;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) fresh.Files.emplace_back(fs::relative(entry.path(), server.Folder()).string(), "x");
    ASSERT_TRUE(server.Running());
    EXPECT_EQ(server.Stop(SIGINT), 0) << server.Stderr();
    ServerProcess restarted(fresh);
    ASSERT_TRUE(restarted.Start()) << restarted.Stderr();
    const auto expected = Listing(restarted.Port());

    size_t paths = 0;
    for (const auto& [name, list] : expected) paths += list.size();
    EXPECT_GT(paths, 1000u) << "the storm left too little to compare";
    EXPECT_EQ(live, expected);
}

}  // namespace
}  // namespace Valdrome::E2e
