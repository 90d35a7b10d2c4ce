#include "config/Config.hpp"

#include <fstream>
#include <iterator>

#include "config/TextDecoding.hpp"
#include "contracts/Meta.hpp"

namespace Valdrome::Configs {

std::optional<Config> Config::Load(const std::string& path) {
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (file.bad()) return std::nullopt;
        return Meta::ReadConfig(DecodeText(bytes));
    } catch (...) {
        // Every failure, whatever its kind, means that there is no configuration.
        return std::nullopt;
    }
}

}  // namespace Valdrome::Configs
