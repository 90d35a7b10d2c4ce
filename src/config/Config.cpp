#include "config/Config.hpp"

#include <fcntl.h>

#include "config/TextDecoding.hpp"
#include "contracts/Meta.hpp"
#include "platform/fs/ReadWholeFile.hpp"
#include "platform/fs/UniqueFd.hpp"

namespace Valdrome::Configs {

std::optional<Config> Config::Load(const std::string& path) {
    try {
        const Platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        std::string bytes;
        if (!file || Platform::ReadWholeFile(file.Get(), bytes) != 0) return std::nullopt;
        return Meta::Read<Config>(DecodeText(bytes));
    } catch (...) {
        // Every failure, whatever its kind, means that there is no configuration.
        return std::nullopt;
    }
}

}  // namespace Valdrome::Configs
