// The member lists beside the types: the writer writes members in the order of the list, which
// must be the order of declaration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/Config.hpp"
#include "contracts/Contracts.hpp"
#include "contracts/Records.hpp"

namespace Valdrome {
namespace {

// The members' names in list order, and whether their addresses rise in that order (later
// members of one access level lie at higher addresses).
template <class T>
bool ListedInDeclarationOrder(std::vector<std::string>& names) {
    const T object{};
    std::uintptr_t last = 0;
    bool rising = true;
    Contracts::ForEachMember<T>([&](std::string_view name, auto member) {
        const auto at = reinterpret_cast<std::uintptr_t>(&(object.*member));
        rising = rising && at > last;
        last = at;
        names.emplace_back(name);
    });
    return rising;
}

template <class T>
void ExpectOrder(const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    EXPECT_TRUE(ListedInDeclarationOrder<T>(names)) << testing::PrintToString(names);
    EXPECT_EQ(names, expected);
}

TEST(MemberOrder, EveryObjectTypeListsItsMembersAsDeclared) {
    ExpectOrder<Configs::Config>({"AllowResponseRootPath", "AllowRobot", "AllowShortFileRoutes", "BlockCommonAttackPath",
                                  "CommonAttackPath", "FileSource", "FlushInterval", "Icon", "IpBlackLists",
                                  "IpWhiteLists", "LocalhostOnly", "Log", "RefererCheck", "RefererUris", "ServicePort"});
    ExpectOrder<Configs::FileSourceConfig>(
        {"DefaultVariants", "ExtensionNames", "FilenamePrefix", "Root", "VariantPrefix", "VersionPrefix"});
    ExpectOrder<Configs::LogConfig>({"BufferSize", "IsEnabled"});
    ExpectOrder<DataClasses::CommandResult>({"Command", "Success", "Message"});
    ExpectOrder<DataClasses::DownloadRecord>({"Counter", "LastAccess"});
    ExpectOrder<DataClasses::ServiceInformation>({"Name", "Version", "Time"});
}

}  // namespace
}  // namespace Valdrome
