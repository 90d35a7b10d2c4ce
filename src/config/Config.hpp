/*
 * Holds the settings as plain structs whose member initialisers are the defaults. Load gives the
 * decoded text of the file to the JSON reader, which finds members through the
 * BOOST_DESCRIBE_STRUCT lists, so a member takes a value from the file only if its list names it.
 * A listed member whose type has no value form in the reader does not compile.
 */
#pragma once
// The service's settings, read once from "./Configs/config.vdcfg".
#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe/class.hpp>

#include "contracts/DateTime.hpp"
#include "contracts/Text.hpp"

namespace Valdrome::Configs {

struct LogConfig {
    int32_t BufferSize = 20;
    bool IsEnabled = true;
};
BOOST_DESCRIBE_STRUCT(LogConfig, (), (BufferSize, IsEnabled))

struct FileSourceConfig {
    TextList DefaultVariants = std::vector<Text>{"windows"};
    TextList ExtensionNames = std::vector<Text>{"7z", "exe", "rar", "zip"};
    Text FilenamePrefix = std::string();
    Text Root = std::string("./file");
    Text VariantPrefix = std::string("_");
    Text VersionPrefix = std::string(" v");
};
BOOST_DESCRIBE_STRUCT(FileSourceConfig, (), (DefaultVariants, ExtensionNames, FilenamePrefix, Root, VariantPrefix, VersionPrefix))

struct Config {
    bool AllowResponseRootPath = true;
    // Empty is a third state, apart from true and false: the file gave no value, or null.
    std::optional<bool> AllowRobot;
    bool AllowShortFileRoutes = true;
    bool BlockCommonAttackPath = true;
    TextList CommonAttackPath = std::vector<Text>{};
    // Present with its defaults when the file leaves it out, but absent when the file says null,
    // so test it before use.
    std::optional<FileSourceConfig> FileSource = FileSourceConfig{};
    // 3600 * 10,000,000 = 36,000,000,000 ticks.
    TimeSpan FlushInterval = TimeSpan::FromHours(1);
    Text Icon = std::string();
    TextList IpBlackLists = std::vector<Text>{};
    TextList IpWhiteLists = std::vector<Text>{};
    bool LocalhostOnly = false;
    std::optional<LogConfig> Log = LogConfig{};
    bool RefererCheck = true;
    TextList RefererUris = std::vector<Text>{};
    uint16_t ServicePort = 5269;

    // The configuration at the path, or nothing when it cannot be read; never throws.
    static std::optional<Config> Load(const std::string& path);
};
BOOST_DESCRIBE_STRUCT(Config, (),
                      (AllowResponseRootPath, AllowRobot, AllowShortFileRoutes, BlockCommonAttackPath, CommonAttackPath,
                       FileSource, FlushInterval, Icon, IpBlackLists, IpWhiteLists, LocalhostOnly, Log, RefererCheck,
                       RefererUris, ServicePort))

}  // namespace Valdrome::Configs
