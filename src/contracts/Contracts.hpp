#pragma once
// The contracts of the object types, fixed at build time: for each type its members in
// declaration order, each with its JSON name and the field that the getter reads and the
// setter writes. The reader and the writer both walk these tables.
#include <string_view>
#include <tuple>
#include <utility>

#include "config/Config.hpp"
#include "contracts/Records.hpp"

namespace Valdrome::Contracts {

template <class Owner, class FieldType>
struct Member {
    using Type = FieldType;
    std::string_view Name;
    FieldType Owner::*Field;

    const FieldType& Get(const Owner& owner) const { return owner.*Field; }
    FieldType& Slot(Owner& owner) const { return owner.*Field; }
    void Set(Owner& owner, FieldType value) const { owner.*Field = std::move(value); }
};

template <class Owner, class FieldType>
constexpr Member<Owner, FieldType> Declare(std::string_view name, FieldType Owner::*field) {
    return {name, field};
}

// Only the types that have a specialisation have a contract.
template <class T>
struct ObjectContract;

template <>
struct ObjectContract<Configs::Config> {
    using C = Configs::Config;
    static constexpr auto Members = std::tuple{
        Declare("AllowResponseRootPath", &C::AllowResponseRootPath),
        Declare("AllowRobot", &C::AllowRobot),
        Declare("AllowShortFileRoutes", &C::AllowShortFileRoutes),
        Declare("BlockCommonAttackPath", &C::BlockCommonAttackPath),
        Declare("CommonAttackPath", &C::CommonAttackPath),
        Declare("FileSource", &C::FileSource),
        Declare("FlushInterval", &C::FlushInterval),
        Declare("Icon", &C::Icon),
        Declare("IpBlackLists", &C::IpBlackLists),
        Declare("IpWhiteLists", &C::IpWhiteLists),
        Declare("LocalhostOnly", &C::LocalhostOnly),
        Declare("Log", &C::Log),
        Declare("RefererCheck", &C::RefererCheck),
        Declare("RefererUris", &C::RefererUris),
        Declare("ServicePort", &C::ServicePort),
    };
};

template <>
struct ObjectContract<Configs::FileSourceConfig> {
    using C = Configs::FileSourceConfig;
    static constexpr auto Members = std::tuple{
        Declare("DefaultVariants", &C::DefaultVariants),
        Declare("ExtensionNames", &C::ExtensionNames),
        Declare("FilenamePrefix", &C::FilenamePrefix),
        Declare("Root", &C::Root),
        Declare("VariantPrefix", &C::VariantPrefix),
        Declare("VersionPrefix", &C::VersionPrefix),
    };
};

template <>
struct ObjectContract<Configs::LogConfig> {
    using C = Configs::LogConfig;
    static constexpr auto Members = std::tuple{
        Declare("BufferSize", &C::BufferSize),
        Declare("IsEnabled", &C::IsEnabled),
    };
};

template <>
struct ObjectContract<DataClasses::CommandResult> {
    using C = DataClasses::CommandResult;
    static constexpr auto Members = std::tuple{
        Declare("Command", &C::Command),
        Declare("Success", &C::Success),
        Declare("Message", &C::Message),
    };
};

template <>
struct ObjectContract<DataClasses::DownloadRecord> {
    using C = DataClasses::DownloadRecord;
    static constexpr auto Members = std::tuple{
        Declare("Counter", &C::Counter),
        Declare("LastAccess", &C::LastAccess),
    };
};

template <>
struct ObjectContract<DataClasses::ServiceInformation> {
    using C = DataClasses::ServiceInformation;
    static constexpr auto Members = std::tuple{
        Declare("Name", &C::Name),
        Declare("Version", &C::Version),
        Declare("Time", &C::Time),
    };
};

// Calls visit(member) for each member of T in declaration order.
template <class T, class Visit>
constexpr void ForEachMember(Visit&& visit) {
    std::apply([&](const auto&... member) { (visit(member), ...); }, ObjectContract<T>::Members);
}

}  // namespace Valdrome::Contracts
