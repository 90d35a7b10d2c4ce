#pragma once
// Local date and wall-clock text of a moment, recomputed only when the second changes:
// the time-zone conversion is far dearer than a log line.
#include <chrono>
#include <ctime>
#include <string>

namespace Valdrome::Utilities {

// A local date as the number yyyymmdd, so dates compare and hash as integers.
using LocalDate = int;

// "yyyy-MM-dd", the name of a day folder.
std::string DayFolderName(LocalDate date);

class LocalClock {
public:
    struct Stamp {
        LocalDate Date = 0;
        char Clock[8] = {};  // "HH:mm:ss"
    };

    const Stamp& At(std::chrono::system_clock::time_point moment);

private:
    std::time_t second_ = -1;
    bool valid_ = false;
    Stamp stamp_;
};

}  // namespace Valdrome::Utilities
