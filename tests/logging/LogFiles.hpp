#pragma once
// A fresh Logs folder per test, and the lines that a log's files hold, read back in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace Valdrome::Utilities::Testing {

namespace fs = std::filesystem;

// Local time UTC+01:30 for the whole test binary: it shows that lines carry local, not UTC, time.
inline void UseTestTimeZone() {
    setenv("TZ", "VLD-01:30", 1);
    tzset();
}

// A moment given as local date and time, plus a sub-second part in microseconds.
inline std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour, int minute,
                                                         int second, int microseconds = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::microseconds(microseconds);
}

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of one log in one day folder, oldest first: base---1.log, base---2.log, ..., base.log.
inline std::vector<fs::path> LogFilesOf(const fs::path& dayFolder, const std::string& base) {
    std::vector<std::pair<long, fs::path>> found;
    const std::string prefix = base + "---";
    if (!fs::exists(dayFolder)) return {};
    for (const auto& entry : fs::directory_iterator(dayFolder)) {
        const std::string name = entry.path().filename().string();
        if (name == base + ".log") {
            found.emplace_back(std::numeric_limits<long>::max(), entry.path());
            continue;
        }
        if (!name.starts_with(prefix) || !name.ends_with(".log")) continue;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            found.emplace_back(std::stol(number), entry.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> paths;
    for (auto& item : found) paths.push_back(item.second);
    return paths;
}

// Splits at CR LF; a text that does not end in CR LF shows as a last, torn line.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "<torn>");
    return lines;
}

class LogFolder {
public:
    LogFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("valdrome-logging-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~LogFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

    std::vector<fs::path> DayFolders() const {
        std::vector<fs::path> days;
        for (const auto& entry : fs::directory_iterator(path_)) days.push_back(entry.path());
        std::sort(days.begin(), days.end());
        return days;
    }
    // Every line of the log, over all day folders and roll-over files, in order.
    std::vector<std::string> Lines(const std::string& base) const {
        std::vector<std::string> lines;
        for (const auto& day : DayFolders())
            for (const auto& file : LogFilesOf(day, base)) {
                auto part = SplitLines(ReadAll(file));
                lines.insert(lines.end(), part.begin(), part.end());
            }
        return lines;
    }
    bool AnyFile(const std::string& base) const {
        for (const auto& day : DayFolders())
            if (!LogFilesOf(day, base).empty()) return true;
        return false;
    }

private:
    fs::path path_;
};

// Whether the line begins "[HH:mm:ss.ffff] ", then the level and a TAB.
inline bool HasLayout(const std::string& line, std::string_view level) {
    constexpr std::string_view Shape = "[00:00:00.0000] ";
    if (line.size() < Shape.size() + level.size() + 1) return false;
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (Shape[i] == '0' ? !digit : line[i] != Shape[i]) return false;
    }
    return line.compare(Shape.size(), level.size(), level) == 0 && line[Shape.size() + level.size()] == '\t';
}

// The message part of a line: what follows "[HH:mm:ss.ffff] LEVEL\t".
inline std::string MessageOf(const std::string& line) {
    const auto tab = line.find('\t');
    return tab == std::string::npos ? line : line.substr(tab + 1);
}

}  // namespace Valdrome::Utilities::Testing
