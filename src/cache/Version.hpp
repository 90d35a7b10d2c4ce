#pragma once
// A version of two to four components; Build and Revision are -1 when not written, so the
// number of components is part of the value (1.0 and 1.0.0 differ).
#include <cstdint>
#include <string>

namespace Valdrome::Caches {

struct Version {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Build = -1;
    int32_t Revision = -1;

    friend constexpr bool operator==(const Version&, const Version&) = default;

    std::string ToString() const {
        std::string text = std::to_string(Major);
        for (const int32_t component : {Minor, Build, Revision}) {
            if (component < 0) break;
            text += '.';
            text += std::to_string(component);
        }
        return text;
    }
};

// Newest first: the greater component at the first difference comes first, so an absent
// component (-1) is older than any written one.
struct CompareVersionsDescending {
    constexpr bool operator()(const Version& a, const Version& b) const {
        if (a.Major != b.Major) return a.Major > b.Major;
        if (a.Minor != b.Minor) return a.Minor > b.Minor;
        if (a.Build != b.Build) return a.Build > b.Build;
        return a.Revision > b.Revision;
    }
};

}  // namespace Valdrome::Caches
