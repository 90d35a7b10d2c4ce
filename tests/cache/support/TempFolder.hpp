#pragma once
// A served folder of its own for one test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace Valdrome::Tests {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "valdrome-cache-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        Path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Creates the file (and its folders) with a little content.
    std::filesystem::path Touch(const std::string& relative) const {
        const auto file = Path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << relative;
        return file;
    }

    std::filesystem::path Path;
};

}  // namespace Valdrome::Tests
